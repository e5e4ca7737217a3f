// The rootkit search's flow over a fake machine, the fake kernel and the simulated drivers: the
// stage lines, the process-list and service comparisons, the phases of the error line, and the
// rootkit-detection driver's tables against the system's lists.
#include "engine/rootkits/qRootkitSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <stdexcept>

#include "RootkitFixtures.h"
#include "engine/drivers/qYTKDriverRK.h"

namespace ytk {
namespace {

using ytktest::KernelBench;
using ytktest::SimDeviceKind;

class FakeSystem : public IRootkitSystem {
 public:
  FakeSystem() { previous_ = SetRootkitSystem(this); }
  ~FakeSystem() override { SetRootkitSystem(previous_); }
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  bool IsNT() override { return nt; }
  void ProcessList(std::vector<TProcessInfo>& list) override { list = Next(processLists); }
  bool NativeProcessList(TNativeProcessList& list) override {
    list = nativeReads++ > 0 && laterNative ? *laterNative : native;
    return true;
  }
  bool UnhookedProcessList(TNativeProcessList& list) override {
    list = unhookedOk ? unhooked : TNativeProcessList{};
    return unhookedOk;
  }
  bool HiddenProcesses(TNativeProcessList& list) override {
    list = hidden;
    return true;
  }
  void ServicesFromSCM(TServiceArray& list) override {
    ++scmReads;
    if (throwOnServices) throw std::runtime_error("boom");
    list = Next(scm);
  }
  void ServicesFromRegistry(TServiceArray& list) override {
    ++regReads;
    list = Next(reg);
  }
  bool FileFound(const std::string& path) override { return files.count(path) > 0; }
  bool GuardActive() override { return guard; }
  void CheckDllHooks(const TRootkitDLLSetup& setup, bool repair) override {
    checked.push_back(setup.DllName + (repair ? " repair" : ""));
  }

  bool nt = true;
  std::deque<std::vector<TProcessInfo>> processLists{{}};
  TNativeProcessList native, unhooked, hidden;
  std::optional<TNativeProcessList> laterNative;  // what the native list gives from its second read on
  int nativeReads = 0;
  bool unhookedOk = true;
  std::deque<TServiceArray> scm{{}}, reg{{}};
  int scmReads = 0, regReads = 0;
  bool throwOnServices = false;
  std::set<std::string> files;
  bool guard = false;
  std::vector<std::string> checked;

 private:
  // Each read takes the next list; the last one stays.
  template <typename T>
  static T Next(std::deque<T>& q) {
    T v = q.front();
    if (q.size() > 1) q.pop_front();
    return v;
  }
  IRootkitSystem* previous_;
};

TProcessInfo Proc(uint32_t pid, const std::string& exe) {
  TProcessInfo p;
  p.PID = pid;
  p.ExeFileName = exe;
  return p;
}
TServiceInfo Service(const std::string& name, const std::string& image) {
  TServiceInfo s;
  s.Name = name;
  s.ImagePath = image;
  return s;
}

class RootkitSearch : public testing::Test {
 protected:
  void SetUp() override {
    rk.KMBase = &kb.bench.base;
    rk.SetFolder(kb.bench.DriverFolder());
    Ctx().DriverRK = &rk;
    Ctx().EditionMode = 0;
    kb.base.DLLSetups = {{"kernel32.dll", "", "", "", ""}, {"user32.dll", "CreateWindowExA", "", "", ""}};
    // No driver runs unless a test starts one.
    kb.bench.sim.ScriptLoad(kb.driver.ServiceName, kStatusNotImplemented, "", SimDeviceKind::kMain);
  }
  void TearDown() override {
    Ctx().DriverRK = nullptr;
    Ctx().EditionMode = 0;
  }
  void Run(bool um, bool km) { RunRootkitSearch(kb.base, true, um, km); }
  // The rootkit-detection driver running with its tables.
  void StartRootkitDriver() { kb.bench.sim.AddDevice(ytktest::kRootkitLink, SimDeviceKind::kRootkit); }

  KernelBench kb;
  FakeSystem sys;
  TYTKDriverRK rk;
};

TEST_F(RootkitSearch, WithoutDriversTheStagesRunInOrderAndNoServiceIsRead) {
  Run(false, false);
  EXPECT_EQ(kb.Lines(1), (std::vector<std::string>{"1.1 $YTK0770", "1.2 $YTK0769", "1.4 $YTK0764", " $YTK0827",
                                                   "$YTK1625"}));
  EXPECT_EQ(kb.Lines(2), (std::vector<std::string>{" $YTK0657 [C0000002]", " $YTK0657 [C0000002]"}));
  EXPECT_EQ(sys.checked, (std::vector<std::string>{"kernel32.dll", "user32.dll"}));
  EXPECT_EQ(sys.scmReads + sys.regReads, 0);
  EXPECT_TRUE(kb.Threats().empty());
}

TEST_F(RootkitSearch, SwitchesLeaveOutTheirStages) {
  struct Row {
    const char* name;
    bool guard, partner, nt;
    bool kernelStage, driverStage;
  } rows[] = {
      {"self-guard on", true, false, true, false, true},
      {"partner edition", false, true, true, true, false},
      {"not NT", false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    kb.bench.logs.clear();
    sys.guard = r.guard;
    sys.nt = r.nt;
    Ctx().EditionMode = r.partner ? 1 : 0;
    Run(true, true);
    const std::vector<std::string> l = kb.Lines(1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "1.2 $YTK0769"), r.kernelStage ? 1 : 0);
    EXPECT_EQ(std::count(l.begin(), l.end(), "1.4 $YTK0764"), r.driverStage ? 1 : 0);
    EXPECT_EQ(l.front(), "1.1 $YTK0770");
  }
}

TEST_F(RootkitSearch, ProcessesFromTheTenthIdentifierOnMustHaveTheirFile) {
  sys.processLists = {{Proc(4, "c:\\gone\\system.exe"), Proc(9, "c:\\gone\\nine.exe"), Proc(10, "c:\\gone\\ten.exe"),
                       Proc(11, "c:\\here\\ok.exe"), Proc(12, "")}};
  sys.files = {"c:\\here\\ok.exe"};
  Run(false, false);
  EXPECT_EQ(kb.Lines(2).front(), " >>>> $YTK0733: c:\\gone\\ten.exe");
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"c:\\gone\\ten.exe|$YTK3603"}));
}

TEST_F(RootkitSearch, NativeListsAreComparedByIdentifierAndName) {
  sys.native = {{"c:\\w\\a.exe", 100}, {"c:\\w\\b.exe", 200}};
  sys.unhooked = {{"c:\\w\\a.exe", 100}, {"c:\\w\\renamed.exe", 200}, {"c:\\w\\hidden.exe", 300}};
  sys.processLists = {{Proc(100, "c:\\w\\other.exe")}};
  sys.files = {"c:\\w\\other.exe"};
  Run(false, false);
  const std::vector<std::string> l = kb.Lines(2);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 4),
            (std::vector<std::string>{" >> $YTK0570", " >>>> $YTK0130 200 c:\\w\\renamed.exe",
                                      " >>>> $YTK0534 300 c:\\w\\hidden.exe",
                                      " >>>> $YTK0129 100 other.exe, $YTK0903 - c:\\w\\a.exe"}));
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"c:\\w\\hidden.exe|$YTK3603"}));
  ytktest::ExpectTextsReadWhole(kb.Lines());
  ytktest::ExpectTextsReadWhole(kb.Threats());

  // A process started after the first read and one ended before the second are no findings.
  kb.bench.logs.clear();
  if (Ctx().VirFileList) Ctx().VirFileList->Items.clear();
  sys.native = {{"c:\\w\\a.exe", 100}, {"c:\\w\\ended.exe", 150}, {"c:\\w\\b.exe", 200}};
  sys.unhooked = {{"c:\\w\\a.exe", 100}, {"c:\\w\\b.exe", 200}, {"c:\\w\\new.exe", 400}};
  sys.laterNative = TNativeProcessList{{"c:\\w\\a.exe", 100}, {"c:\\w\\b.exe", 200}, {"c:\\w\\new.exe", 400}};
  sys.processLists = {{}};
  sys.nativeReads = 0;
  Run(false, false);
  for (const std::string& line : kb.Lines(2)) EXPECT_FALSE(StartsText(" >>", line)) << line;
  EXPECT_TRUE(kb.Threats().empty());
  // Still missing from the second read, it is hidden.
  kb.bench.logs.clear();
  sys.nativeReads = 0;
  sys.native = {{"c:\\w\\a.exe", 100}, {"c:\\w\\b.exe", 200}};
  sys.laterNative = sys.native;
  Run(false, false);
  ASSERT_GE(kb.Lines(2).size(), 2u);
  EXPECT_EQ(kb.Lines(2)[0], " >> $YTK0570");
  EXPECT_EQ(kb.Lines(2)[1], " >>>> $YTK0534 400 c:\\w\\new.exe");
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"c:\\w\\new.exe|$YTK3603"}));

  // Without the unhooked list nothing is compared.
  kb.bench.logs.clear();
  sys.unhookedOk = false;
  Run(false, false);
  for (const std::string& line : kb.Lines(2)) EXPECT_FALSE(StartsText(" >>", line)) << line;
}

TEST_F(RootkitSearch, ServicesThatAppearAfterTheRepairsAreReported) {
  kb.info.trusted.insert("c:\\w\\trusted.sys");
  sys.scm = {{Service("a", "c:\\w\\a.exe")}, {Service("a", "c:\\w\\a.exe"), Service("hid", "c:\\w\\hid.sys")}};
  sys.reg = {{Service("a", "c:\\w\\a.exe")},
             {Service("a", "c:\\w\\a.exe"), Service("regonly", "c:\\w\\regonly.sys"), Service("ok", "c:\\w\\trusted.sys")}};
  Run(true, false);
  EXPECT_EQ(sys.scmReads, 2);
  EXPECT_EQ(sys.regReads, 2);
  const std::vector<std::string> l = kb.Lines(2);
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 4),
            (std::vector<std::string>{" >> $YTK0571", " >>>> $YTK0729 hid c:\\w\\hid.sys", " >> $YTK0572",
                                      " >>>> $YTK0729 regonly c:\\w\\regonly.sys"}));
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"c:\\w\\hid.sys|$YTK3603", "c:\\w\\regonly.sys|$YTK3603"}));
  EXPECT_EQ(sys.checked, (std::vector<std::string>{"kernel32.dll repair", "user32.dll repair"}));
  ytktest::ExpectTextsReadWhole(kb.Lines());
  ytktest::ExpectTextsReadWhole(kb.Threats());
}

TEST_F(RootkitSearch, AfterKernelRepairTheMainDriversOwnServiceIsNoFinding) {
  const std::string own = "c:\\ytk\\drivers\\" + kb.driver.FileName;
  sys.reg = {{}, {}, {Service(kb.driver.ServiceName, own), Service("late", "c:\\w\\late.sys")}};
  Run(false, true);
  EXPECT_EQ(sys.regReads, 3);
  const std::vector<std::string> l = kb.Lines(2);
  EXPECT_EQ(std::count(l.begin(), l.end(), " >>>> $YTK0729 late c:\\w\\late.sys"), 1);
  for (const std::string& line : l) EXPECT_EQ(line.find(kb.driver.FileName), std::string::npos) << line;
}

TEST_F(RootkitSearch, HandleAndWindowOwnersMissingFromTheListAreReported) {
  sys.hidden = {{"c:\\w\\owner.exe", 4242}, {"  ", 4343}, {"c:\\w\\zero.exe", 0}};
  Run(false, false);
  const std::vector<std::string> l = kb.Lines(2);
  EXPECT_EQ(std::count(l.begin(), l.end(), " >>>> $YTK0534 4242 c:\\w\\owner.exe"), 1);
  EXPECT_EQ(kb.Threats(), (std::vector<std::string>{"c:\\w\\owner.exe|$YTK3603"}));
}

TEST_F(RootkitSearch, AnErrorEndsTheSearchWithItsPhase) {
  sys.throwOnServices = true;
  Run(true, false);
  EXPECT_EQ(kb.Lines(10), (std::vector<std::string>{"$YTK0643 [boom], $YTK1147 [9]"}));
  EXPECT_TRUE(kb.Lines(1).empty());
  ytktest::ExpectTextsReadWhole(kb.Lines());
}

TEST_F(RootkitSearch, RootkitDriverTablesRevealHiddenProcessesAndModules) {
  StartRootkitDriver();
  ytktest::SimKernel& k = kb.bench.sim.Kernel;
  k.Processes = {{0, 100, "a.exe"}, {1, 300, "hidden.exe"}, {2, 400, "nopath.exe"}, {3, 200, "b.exe"},
                 {4, 500, "ghost.exe"}};
  // The driver finds the hidden 500 under another identifier and name the second way.
  k.SecondPids[4] = 501;
  k.SecondNames[4] = "other.exe";
  k.ProcessPaths[1] = u"C:\\w\\hidden.exe";
  k.ProcessPaths[3] = u"C:\\elsewhere\\b.exe";
  k.Modules = {{KernelBench::kHideBase, 0x4000}, {0xF8000000, 0x2000}};
  k.ModulePaths[0xF8000000] = u"\\SystemRoot\\System32\\drivers\\unlisted.sys";
  sys.native = {{"c:\\w\\a.exe", 100}, {"c:\\w\\b.exe", 200}};
  Run(false, false);
  const std::vector<std::string> l = kb.Lines(2);
  const auto has = [&](const std::string& s) { return std::count(l.begin(), l.end(), s) == 1; };
  EXPECT_TRUE(has("$YTK0386=300, $YTK3601 = \"hidden.exe\", $YTK0779 = \"C:\\w\\hidden.exe\""));
  EXPECT_TRUE(has("$YTK0386=400, $YTK3601 = \"nopath.exe\""));
  EXPECT_TRUE(has("$YTK0386=500, $YTK3601 = \"ghost.exe\""));
  EXPECT_TRUE(has(" >> $YTK0536=501, $YTK0904 = 500)"));
  EXPECT_TRUE(has(" >> $YTK3602 = \"other.exe\""));
  // Only the entry whose second reading differs gets those lines.
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return StartsText(" >> $YTK0536", s); }), 1);
  EXPECT_TRUE(has("$YTK0104200, $YTK0301 = \"C:\\elsewhere\\b.exe\""));
  EXPECT_TRUE(has(" >> $YTK0537 = \"c:\\w\\b.exe\""));
  EXPECT_TRUE(has(">> $YTK0383: Base=F8000000, $YTK0893=8192, $YTK0301 = \"\\SystemRoot\\System32\\drivers\\unlisted.sys\""));
  for (const std::string& line : l) EXPECT_EQ(line.find("a.exe\""), std::string::npos) << line;
  for (const std::string& line : l) EXPECT_EQ(line.find("F7A00000"), std::string::npos) << line;
  const std::vector<std::string> one = kb.Lines(1);
  EXPECT_EQ(std::count(one.begin(), one.end(), " $YTK0765"), 1);
  ytktest::ExpectTextsReadWhole(kb.Lines());
}

}  // namespace
}  // namespace ytk
