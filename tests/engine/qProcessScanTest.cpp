// The process stage and the extended process check over a fake system: which files are
// checked, which processes are judged, the facts each gets and where the check ends early.
#include "engine/rules/qProcessScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/PEImageBuilder.h"
#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/qAVKernel.h"
#include "EngineTestUtil.h"
#include "TestUtil.h"

namespace ytk {
namespace {

using ytktest::PEImageBuilder;
using ytktest::SetLE;

// Both the image base written into the built headers and the address of each fake process's first
// module, the only address at which its memory can be read.
constexpr uint64_t kBase = 0x140000000;
// Where SizeOfImage lies in a builder image.
constexpr uint64_t kSizeOfImageOffset = PEImageBuilder::kLfaNew + 24 + 56;

// A small executable: one code section and one data section.
std::string Executable(uint32_t sizeOfImage, int sections = 2, uint32_t codeVirtualSize = 0) {
  PEImageBuilder b(true, kBase);
  b.AddSection(".text", std::string(0x200, '\xC3'), codeVirtualSize, 0x60000020);
  // Counting starts at 1 because the code section is the first, so the default of 2 adds one data
  // section. A different count for file and memory is how the tests plant sections that exist only
  // in memory.
  for (int i = 1; i < sections; ++i) b.AddSection(".data" + std::to_string(i), std::string(0x200, 'd'));
  std::string img = b.Build();
  // SizeOfImage is overwritten after the build, so the header can claim any size whatever the
  // image really holds. The field lies 56 bytes into the optional header, which follows the 4-byte
  // signature and the 20-byte file header.
  SetLE(img, kSizeOfImageOffset, sizeOfImage, 4);
  return img;
}

// One process as the fake system reports it. Modules[0] has to be the program's own image, since
// memory reads are answered at its base only.
struct FakeProcess {
  TProcessInfo Info;
  std::vector<TModuleInfo> Modules;
  int32_t Windows = 0, Visible = 0;
  bool Openable = true;
  std::string Memory;  // the image as mapped at the first module's base
  // With 0 the mapping gives no bound, and only the scanner's own cap limits how much it asks for.
  uint64_t Mapping = 0;
  std::vector<TProcessTcpRow> Tcp;
};

class FakeSystem;

// An open process. It keeps references to the system and to an entry of its process list, so no
// process may be added while it is in use.
class FakeMemory : public IProcessMemory {
 public:
  FakeMemory(FakeSystem& sys, const FakeProcess& p) : sys_(sys), p_(p) {}
  uint64_t Read(uint64_t address, uint8_t* buffer, uint64_t size) override;
  uint64_t MappingSize(uint64_t) override { return p_.Mapping; }

 private:
  FakeSystem& sys_;
  const FakeProcess& p_;
};

class FakeSystem : public IProcessScanSystem {
 public:
  // The returned reference points into a vector, and the next Add may move the entries. Finish
  // setting up one process before adding another.
  FakeProcess& Add(uint32_t pid, const std::string& image, std::vector<std::string> dlls = {}) {
    FakeProcess p;
    p.Info.PID = pid;
    p.Info.ExeFileName = image;
    p.Modules.push_back({kBase, 0x3000, image});
    uint64_t base = 0x7FF000000000;
    // Each library gets its own base, 0x100000 above the one before, so no two modules of a
    // process share an address.
    for (const std::string& d : dlls) p.Modules.push_back({base += 0x100000, 0x1000, d});
    processes.push_back(p);
    return processes.back();
  }
  // Hidden processes are found as well, so their modules, windows and memory can be queried by pid
  // although ListProcesses leaves them out.
  const FakeProcess* Find(uint32_t pid) const {
    for (const FakeProcess& p : processes)
      if (p.Info.PID == pid) return &p;
    for (const FakeProcess& p : hiddenProcesses)
      if (p.Info.PID == pid) return &p;
    return nullptr;
  }
  void ListProcesses(std::vector<TProcessInfo>& list) override {
    list.clear();
    for (const FakeProcess& p : processes) list.push_back(p.Info);
  }
  void ListModules(uint32_t pid, std::vector<TModuleInfo>& list) override {
    const FakeProcess* p = Find(pid);
    list = p ? p->Modules : std::vector<TModuleInfo>();
  }
  // The list is filled even when the search reports failure. A scanner that ignored the result
  // would judge those entries, which the hidden-process test would notice.
  bool SearchHidden(TNativeProcessList& list) override {
    list.clear();
    for (const FakeProcess& p : hiddenProcesses) list.push_back({p.Info.ExeFileName, p.Info.PID});
    return hiddenSearchWorks;
  }
  uint32_t OwnPid() override { return ownPid; }
  int32_t CountWindows(uint32_t pid, bool onlyVisible) override {
    const FakeProcess* p = Find(pid);
    return p ? (onlyVisible ? p->Visible : p->Windows) : 0;
  }
  std::unique_ptr<IProcessMemory> OpenProcess(uint32_t pid) override {
    const FakeProcess* p = Find(pid);
    if (!p || !p->Openable) return nullptr;
    return std::make_unique<FakeMemory>(*this, *p);
  }
  // A path without an entry stands for a file that does not exist. Keys are compared exactly, so a
  // test must plant the path in the case in which the scanner asks for it.
  bool FileFacts(const std::string& path, TProcessFileFacts& facts) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    facts = it->second;
    return true;
  }
  std::string WindowsFolder() override { return "C:\\Windows\\"; }
  bool TcpRows(uint32_t pid, std::vector<TProcessTcpRow>& rows) override {
    const FakeProcess* p = Find(pid);
    rows = p ? p->Tcp : std::vector<TProcessTcpRow>();
    return true;
  }
  bool IsAutorun(const std::string& path) override { return autoruns.count(path) > 0; }
  // 0 means the file is known, -1 that it is not.
  int32_t CheckKnownFile(const std::string& path) override { return trusted.count(path) ? 0 : -1; }
  std::string ImageFile(const std::string& path) override { return path; }
  bool LoadImage(const std::string& path, TPEImageLoader& image) override {
    auto it = images.find(path);
    return it != images.end() && image.LoadFromMemory(it->second.data(), it->second.size());
  }

  std::vector<FakeProcess> processes, hiddenProcesses;
  bool hiddenSearchWorks = true;
  uint32_t ownPid = 1;
  std::map<std::string, TProcessFileFacts> files;
  std::map<std::string, std::string> images;
  std::set<std::string> trusted, autoruns;
  std::vector<uint64_t> reads;  // the size of every memory read
};

uint64_t FakeMemory::Read(uint64_t address, uint8_t* buffer, uint64_t size) {
  // The size asked for is noted before the address is checked and before it is cut to the bytes at
  // hand, so tests see the scanner's own limits and not the length of the planted memory.
  sys_.reads.push_back(size);
  if (address != p_.Modules[0].Handle) return 0;
  const uint64_t n = std::min<uint64_t>(size, p_.Memory.size());
  std::copy_n(p_.Memory.data(), n, buffer);
  return n;
}

// One call of the host's file check. Pid is the process for its image and 0 for a module, which
// belongs to no single process.
struct ScanCall {
  std::string File;
  uint32_t Pid;
  bool operator==(const ScanCall&) const = default;
};

// Joins the fake system, the rule bases and the recorded host calls. Log lines, debug marks and
// file checks are collected in order, and the tests read the scanner's path from them.
class ProcessScan : public ::testing::Test {
 protected:
  ProcessScan() : rules(""), mem("") {
    InitLogSystem();
    DebugMode = true;
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    Ctx().Logger->SetOnDebugLog([this](const std::string& t) { debug.push_back(t); });
    Ctx().StopFlag = 0;
  }
  ~ProcessScan() override {
    // The callbacks write into members of this fixture and must be dropped before those are
    // destroyed. Debug mode and the stop flag are shared with other tests, so both are put back.
    Ctx().Logger->SetOnLog(nullptr);
    Ctx().Logger->SetOnDebugLog(nullptr);
    DebugMode = false;
    Ctx().StopFlag = 0;
  }
  // Builds a scanner over the fixture's members, so it must not outlive the test. Changes to the
  // fake system made before a scan are seen, as the system is passed by reference.
  TProcessScanner Scanner() {
    TProcessScanHost host;
    host.ScanFile = [this](const std::string& file, bool treat, uint32_t pid) {
      EXPECT_TRUE(treat);
      calls.push_back({file, pid});
      auto it = verdicts.find(file);
      // A file without a planted verdict counts as clean (0). Verdicts 1 and 2 keep a process from
      // the extended check, while -1, a file that could not be read, does not.
      return it == verdicts.end() ? 0 : it->second;
    };
    host.Pump = [this] { ++pumps; };
    host.AddToEstimate = [this](int64_t n) { estimate += n; };
    host.ItemDone = [this] { ++itemsDone; };
    TProcessScanner s(sys, std::move(host));
    s.ExtEv = true;
    s.Rules = &rules;
    s.Runner = &runner;
    s.MemScan = &mem;
    return s;
  }
  void Rule(const std::string& name, const std::string& src) {
    std::string n, s;
    ASSERT_TRUE(CompressText(name, &n));
    ASSERT_TRUE(CompressText(src, &s));
    rules.Scripts.push_back({n, s});
  }
  // Counts lines with exactly this text; the default level of -1 accepts each level.
  int Lines(const std::string& text, int32_t level = -1) const {
    int n = 0;
    for (const auto& l : logs) n += l.first == text && (level < 0 || l.second == level);
    return n;
  }
  bool Debug(const std::string& text) const { return std::find(debug.begin(), debug.end(), text) != debug.end(); }
  // The processes the extended check judged, by their "$YTK0062" lines.
  std::vector<std::string> Judged() const {
    std::vector<std::string> out;
    for (const auto& l : logs)
      if (l.first.rfind("$YTK0062 ", 0) == 0) out.push_back(l.first.substr(9));
    return out;
  }

  FakeSystem sys;
  TESSystem rules;
  TMemScanBase mem;
  TESUserScript runner;
  std::map<std::string, int> verdicts;
  std::vector<ScanCall> calls;
  std::vector<std::pair<std::string, int32_t>> logs;
  std::vector<std::string> debug;
  int pumps = 0, itemsDone = 0;
  int64_t estimate = 0;
};

TEST_F(ProcessScan, ImagesThenEveryDistinctModuleOnceAndOnlyUncondemnedImagesJudged) {
  // Shared.dll is loaded by two processes under two spellings. It must be checked once, under its
  // lower-case name, which leaves four distinct modules out of five entries.
  sys.Add(10, "c:\\a\\clean.exe", {"C:\\Lib\\Shared.dll", "c:\\lib\\one.dll"});
  sys.Add(11, "c:\\a\\virus.exe", {"c:\\lib\\shared.dll"});
  sys.Add(12, "c:\\a\\suspect.exe");
  sys.Add(13, "c:\\a\\locked.exe", {"c:\\lib\\locked.dll", "c:\\lib\\gone.dll"});
  verdicts = {{"c:\\a\\virus.exe", 1}, {"c:\\a\\suspect.exe", 2}, {"c:\\a\\locked.exe", -1},
              {"c:\\lib\\locked.dll", -1}, {"c:\\lib\\gone.dll", -1}};
  sys.files["c:\\lib\\locked.dll"] = {};  // exists, but could not be read
  TProcessScanner s = Scanner();
  EXPECT_TRUE(s.ScanProcesses(true));

  // The order is part of the test: first the images in list order, each with its pid, then the
  // modules in the order in which they were first met.
  const std::vector<ScanCall> want{{"c:\\a\\clean.exe", 10},    {"c:\\a\\virus.exe", 11},  {"c:\\a\\suspect.exe", 12},
                                   {"c:\\a\\locked.exe", 13},   {"c:\\lib\\shared.dll", 0}, {"c:\\lib\\one.dll", 0},
                                   {"c:\\lib\\locked.dll", 0},  {"c:\\lib\\gone.dll", 0}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(Judged(), (std::vector<std::string>{"10 c:\\a\\clean.exe", "13 c:\\a\\locked.exe"}));
  EXPECT_EQ(Lines(" $YTK0348: 4", kLogInfo), 1);
  EXPECT_EQ(Lines(" $YTK0346: 4", kLogInfo), 1);
  EXPECT_EQ(Lines("$YTK1181 c:\\lib\\locked.dll - $YTK1176", kLogWarning), 1);
  EXPECT_EQ(Lines("$YTK1181 c:\\lib\\gone.dll - $YTK1176"), 0);  // no such file: nothing to say
  // The four images come first, then the module count of each process. Shared.dll is counted for
  // both of its processes, so the estimate is 9 although only 8 files are checked.
  EXPECT_EQ(estimate, 4 + 2 + 1 + 0 + 2);
  EXPECT_EQ(itemsDone, 4);
  EXPECT_TRUE(Debug("Scan proc c:\\a\\clean.exe"));
  EXPECT_TRUE(Debug("Scan hidden process"));
}

TEST_F(ProcessScan, NetworkModulesAreReportedAtLevelThreeForUnknownFiles) {
  // Only modules that are not known files are named, and kernel32.dll is no network module. A
  // known image silences the line altogether, as does a level below three.
  struct Case {
    int level;
    bool moduleTrusted, imageTrusted;
    const char* line;  // empty: none
  } cases[] = {
      {3, false, false, "$YTK0874 c:\\a\\p.exe $YTK0442 (ws2_32.dll,wininet.dll)"},
      {3, true, false, "$YTK0874 c:\\a\\p.exe $YTK0442 (wininet.dll)"},
      {3, false, true, ""},
      {2, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sys = FakeSystem();
    logs.clear();
    sys.Add(20, "c:\\a\\p.exe", {"C:\\Windows\\System32\\WS2_32.dll", "c:\\x\\wininet.dll", "c:\\x\\kernel32.dll"});
    // Planted in lower case although the module is listed in mixed case, because the scanner asks
    // for modules by their lower-case names.
    if (c.moduleTrusted) sys.trusted.insert("c:\\windows\\system32\\ws2_32.dll");
    if (c.imageTrusted) sys.trusted.insert("c:\\a\\p.exe");
    TProcessScanner s = Scanner();
    s.HeuristicLevel = c.level;
    s.ScanProcesses(true);
    int lines = 0;
    // Counting by prefix catches a second or differently worded line, which the exact comparison
    // below would miss.
    for (const auto& l : logs) lines += l.first.rfind("$YTK0874", 0) == 0;
    EXPECT_EQ(lines, *c.line ? 1 : 0);
    if (*c.line) {
      EXPECT_EQ(Lines(c.line, kLogWarning), 1);
    }
  }
}

TEST_F(ProcessScan, HiddenProcessesAreJudgedEvenWhenLarge) {
  sys.Add(30, "c:\\a\\big.exe");
  // One byte over the limit of 1000000 that holds for listed processes. The hidden process below
  // is five times that limit and is still judged.
  sys.files["c:\\a\\big.exe"] = {0, 1000001};
  FakeProcess h;
  h.Info = {40, 0, 0, 0, "c:\\a\\hid.exe"};
  h.Modules = {{kBase, 0x3000, "c:\\a\\hid.exe"}};
  sys.files["c:\\a\\hid.exe"] = {0, 5000000};
  sys.hiddenProcesses.push_back(h);
  sys.ownPid = 99;
  TProcessScanner s = Scanner();
  s.ScanProcesses(true);
  // The listed process over the size limit is left; the hidden one is checked and marked.
  EXPECT_EQ(Judged(), std::vector<std::string>{"40 c:\\a\\hid.exe"});
  // ProcessFacts keeps the facts of the last process checked. The hidden one comes after the
  // listed ones, so its facts are still there when the stage ends.
  EXPECT_EQ(QueryTokenVal(s.ProcessFacts, "PROC.Hidden", 0), 1);
  EXPECT_EQ(QueryTokenVal(s.ProcessFacts, "PROC.pID", 0), 40);
  // A hidden image is not a listed one: its file goes through no signature check here.
  for (const ScanCall& c : calls) {
    EXPECT_NE(c.File, "c:\\a\\hid.exe");
  }

  logs.clear();
  // The fake still hands over the hidden entry, but a failed search must not be used. The listed
  // process remains over the limit, so nobody is judged.
  sys.hiddenSearchWorks = false;
  Scanner().ScanProcesses(true);
  EXPECT_TRUE(Judged().empty());
}

TEST_F(ProcessScan, TheFactsOfOneProcess) {
  FakeProcess& p = sys.Add(50, "C:\\Windows\\Tools\\Spy.exe", {"C:\\Windows\\System32\\WS2_32.dll", "c:\\x\\hook.v1.dll"});
  p.Windows = 2;
  p.Visible = 0;
  p.Tcp = {{2, 0}, {5, 80}, {5, 6667}};
  std::string image = Executable(0x3000);
  p.Memory = image;
  // Padded to the 0x3000 bytes that both the module list and the header give, so one read covers
  // the image and no size fact is added.
  p.Memory.resize(0x3000, '\0');
  // A memory signature found three times.
  const std::string marker = "MKspy-marker-text";
  for (size_t at : {0x1200u, 0x1400u, 0x2100u}) p.Memory.replace(at, marker.size(), marker);
  std::vector<uint8_t> run;
  // The first two bytes select the signature and are left out of the run, so 15 of the marker's 17
  // bytes go into the checksum. They are folded first, as the scan folds memory: the text starts
  // with "MK" and is found under 'm', 'k'.
  for (size_t i = 2; i < marker.size(); ++i) run.push_back(FoldMemByte(static_cast<uint8_t>(marker[i])));
  mem.AddSign('m', 'k', {"Spy", 4, static_cast<uint8_t>(run.size()), MemSignCrc(run.data(), run.size())});
  sys.images[p.Info.ExeFileName] = image;
  // Read-only and system, without the hidden bit 0x2. FILE.Hidden is expected all the same, so it
  // is not the same fact as FILE.Attr.Hidden.
  sys.files[p.Info.ExeFileName] = {0x1 | 0x4, static_cast<uint64_t>(image.size())};
  sys.autoruns.insert(p.Info.ExeFileName);

  TProcessScanner s = Scanner();
  ASSERT_TRUE(s.CheckProcessExt(p.Info.ExeFileName, 50, false));
  // The list is compared by position, so it also fixes the order of the steps: modules, windows,
  // file, connections, autorun and last the memory signatures. Only the last extension is cut,
  // which turns hook.v1.dll into DLL.HOOK.V1.
  const TTokenList want{{"DLL.WS2_32", 1},
                        {"DLL.HOOK.V1", 1},
                        {"WND.All", 2},
                        {"WND.Visible", 0},
                        {"WND.VisibleC", 1},
                        {"PROC.pID", 50},
                        {"FILE.Attr.System", 1},
                        {"FILE.Attr.Readonly", 1},
                        {"FILE.Hidden", 1},
                        {"FILE.Size", static_cast<int32_t>(image.size())},
                        {"FILE.SysDir", 1},
                        {"TCP.TCPPortListen", 1},
                        {"TCP.Connected", 2},
                        {"TCP.Listen.HTTP", 1},
                        {"TCP.Listen.IRC", 1},
                        {"File.Autorun", 1},
                        {"Spy.4", 3}};
  ASSERT_EQ(s.ProcessFacts.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(s.ProcessFacts[i].Name, want[i].Name) << i;
    EXPECT_EQ(s.ProcessFacts[i].Value, want[i].Value) << want[i].Name;
  }
  EXPECT_EQ(Lines("$YTK0062 50 C:\\Windows\\Tools\\Spy.exe", kLogPlain), 1);
  EXPECT_EQ(sys.reads, std::vector<uint64_t>{0x3000});
  for (int i = 2; i <= 22; ++i) {
    // Mark 16 is left out of the loop; the test says nothing about it.
    if (i != 16) {
      EXPECT_TRUE(Debug("AVS-" + std::to_string(i))) << i;
    }
  }
  EXPECT_TRUE(Debug("AVS-1 C:\\Windows\\Tools\\Spy.exe"));
}

// Each case trips one condition and names the last debug mark reached before the check returns
// false. A null mark means that the check leaves before it writes any debug line.
TEST_F(ProcessScan, WhereTheCheckEndsEarly) {
  struct Case {
    const char* name;
    bool extEv = true, own = false, trusted = false, openable = true, large = false;
    const char* lastMark;
  } cases[] = {
      {"switched off", false, false, false, true, false, nullptr},
      {"own process", true, true, false, true, false, nullptr},
      {"known file", true, false, true, true, false, "AVS-4"},
      {"cannot be opened", true, false, false, false, false, "AVS-8"},
      {"file too large", true, false, false, true, true, "AVS-9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem();
    logs.clear();
    debug.clear();
    FakeProcess& p = sys.Add(60, "c:\\a\\p.exe");
    p.Openable = c.openable;
    p.Memory = Executable(0x3000);
    sys.images["c:\\a\\p.exe"] = p.Memory;
    // 1000001 is the smallest size that is refused; the other cases sit exactly on the limit so
    // that size cannot be what ends them.
    sys.files["c:\\a\\p.exe"] = {0, c.large ? 1000001u : 1000000u};
    if (c.trusted) sys.trusted.insert("c:\\a\\p.exe");
    if (c.own) sys.ownPid = 60;
    TProcessScanner s = Scanner();
    s.ExtEv = c.extEv;
    EXPECT_FALSE(s.CheckProcessExt("c:\\a\\p.exe", 60, false));
    EXPECT_TRUE(Judged().empty());
    if (!c.lastMark) {
      EXPECT_TRUE(debug.empty());
      continue;
    }
    EXPECT_TRUE(Debug(c.lastMark));
    // Skips the four characters of "AVS-" to read the number: after "AVS-8" the mark "AVS-9" must
    // be missing. The closing mark AVS-22 is written even when the check ends early.
    const std::string next = "AVS-" + std::to_string(std::stoi(c.lastMark + 4) + 1);
    EXPECT_FALSE(Debug(next));
    EXPECT_TRUE(Debug("AVS-22"));
  }
  // The file-size limit is a limit: exactly 1000000 bytes is checked.
  sys = FakeSystem();
  logs.clear();
  sys.Add(61, "c:\\a\\p.exe");
  sys.files["c:\\a\\p.exe"] = {0, 1000000};
  // No image or memory is planted for this process, so the check also runs to its end when neither
  // can be read.
  EXPECT_TRUE(Scanner().CheckProcessExt("c:\\a\\p.exe", 61, false));
}

TEST_F(ProcessScan, AProcessThatCannotBeOpenedDoesNotStopTheStage) {
  sys.Add(70, "c:\\a\\first.exe").Openable = false;
  sys.Add(71, "c:\\a\\second.exe");
  Scanner().ScanProcesses(true);
  // The judged line is written only once the process has been opened, so the first process leaves
  // just the debug line with its pid.
  EXPECT_EQ(Judged(), std::vector<std::string>{"71 c:\\a\\second.exe"});
  EXPECT_TRUE(Debug("AVS-8 70 cannot be opened"));
}

TEST(ProcessScanPacked, SectionTableTests) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> sections;  // virtual size, characteristics
    // The number of FILE.Packed facts expected, not a yes or no. Oversized code counts once
    // however many sections show it, and an empty section table gives one fact more than a table
    // that merely lacks an executable section.
    int facts;
  } cases[] = {
      {"plain code", {{0x200, 0x60000020}}, 0},
      {"code exactly 1.2 times larger", {{0x266, 0x60000020}}, 0},  // 1.2 x 0x200 = 0x266.66
      {"code more than 1.2 times larger", {{0x267, 0x60000020}}, 1},
      {"two packed code sections give one fact", {{0x1000, 0x60000020}, {0x1000, 0x60000020}}, 1},
      {"packed data only", {{0x1000, 0x40000040}}, 1},  // no executable section
      {"no sections", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PEImageBuilder b(true, kBase);
    // Each section holds 0x200 raw bytes, so the virtual size alone sets the ratio. The limit is
    // 614.4: 0x266 is 614 and passes, 0x267 is 615 and does not.
    for (const auto& [vs, ch] : c.sections) b.AddSection(".s", std::string(0x200, 'x'), vs, ch);
    const std::string img = b.Build();
    TPEImageLoader pe;
    ASSERT_TRUE(pe.LoadFromMemory(img.data(), img.size()));
    TTokenList facts;
    AddPackedFacts(facts, pe);
    EXPECT_EQ(QueryTokenGrCnt(facts, "FILE.Packed"), c.facts);
    EXPECT_EQ(QueryTokenCnt(facts, "FILE.Packed"), c.facts);
  }
  // The folder and the extension go, and the rest is put in upper case behind "DLL."; a name
  // without an extension is kept whole.
  EXPECT_EQ(ModuleFactName("C:\\Windows\\System32\\ws2_32.dll"), "DLL.WS2_32");
  EXPECT_EQ(ModuleFactName("noext"), "DLL.NOEXT");
}

// The size in the mapped header is compared with the reported module size. Up to 2000 bytes more
// is accepted; from 2001 on, the image counts as partly hidden and is read again at the claimed
// size, bounded by the mapping and by a cap of 64 MB. The first read stops at 2000000 bytes.
TEST_F(ProcessScan, TheImageInMemoryAgainstTheFileAndTheReportedSize) {
  struct Case {
    const char* name;
    uint32_t reported;     // the module size the list gives
    uint32_t headerSize;   // SizeOfImage in the mapped header
    int memorySections;    // sections the mapped header lists
    uint64_t mapping;      // the mapping's size
    std::vector<uint64_t> reads;
    bool hide, packedS;
  } cases[] = {
      {"as on disk", 0x3000, 0x3000, 2, 0x3000, {0x3000}, false, false},
      {"sections added in memory", 0x3000, 0x3000, 3, 0x3000, {0x3000}, false, true},
      {"within the slack", 0x3000, 0x3000 + 2000, 2, 0x4000, {0x3000}, false, false},
      {"larger than reported", 0x3000, 0x3000 + 2001, 2, 0x10000, {0x3000, 0x3000 + 2001}, true, false},
      // The header is the target's word: the second read stays within the mapping, and the cap.
      {"claims more than is mapped", 0x3000, 0x7FFFFFFF, 2, 0x20000, {0x3000, 0x20000}, true, false},
      {"claims more than the cap", 0x3000, 0x7FFFFFFF, 2, 0, {0x3000, 64u << 20}, true, false},
      // A large image read in part is no hidden part.
      {"large image", 3000000, 3000000, 2, 3000000, {2000000}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem();
    logs.clear();
    FakeProcess& p = sys.Add(80, "c:\\a\\p.exe");
    p.Modules[0].Size = c.reported;
    p.Mapping = c.mapping;
    sys.images["c:\\a\\p.exe"] = Executable(0x3000, 2);
    // File and memory differ only in what the case changes: the claimed size and the number of
    // sections. More sections in memory than in the file give FILE.PackedS.
    p.Memory = Executable(c.headerSize, c.memorySections);
    TProcessScanner s = Scanner();
    s.CheckProcessExt("c:\\a\\p.exe", 80, false);
    EXPECT_EQ(sys.reads, c.reads);
    EXPECT_EQ(QueryTokenVal(s.ProcessFacts, "PROC.ImgSize.Hide", 0), c.hide ? 1 : 0);
    EXPECT_EQ(QueryTokenVal(s.ProcessFacts, "FILE.PackedS", 0), c.packedS ? 1 : 0);
    if (c.hide) {
      // The fact and the log line carry the size the header claims, even where the second read was
      // cut. 0x7FFFFFFF is the largest value that fits the signed fact.
      EXPECT_EQ(QueryTokenVal(s.ProcessFacts, "PROC.RealImgSize", 0), static_cast<int32_t>(c.headerSize));
      EXPECT_EQ(Lines(">>> $YTK0905 = " + std::to_string(c.headerSize), kLogWarning), 1);
    }
  }
}

TEST_F(ProcessScan, RulesJudgeTheFacts) {
  Rule("hidden windows", "begin if QueryTokenVal('WND.VisibleC', 0) = 1 then AddToken('ES.Hidden#', 1); end.");
  Rule("broken", "begin AddToken( end.");
  TMemDetectRec r;
  r.Name = "Trojan.Hidden";
  // The script's 'ES.Hidden#' is tested here as ES.HIDDEN, so the detection depends on the script
  // rule having run first.
  r.Criteria1 = {{"ES.HIDDEN", 1, 1}};
  r.Criteria2 = {{"TCP.TCPPortListen", 1, 1}};
  mem.Rules.push_back(r);
  FakeProcess& p = sys.Add(90, "c:\\a\\p.exe");
  p.Windows = 2;
  p.Tcp = {{2, 0}};
  FakeProcess& q = sys.Add(91, "c:\\a\\q.exe");
  q.Windows = 2;
  // Both processes listen and own two windows; this visible one is their only difference that the
  // rules test. The second process must also start with fresh facts, or the ES fact of the first
  // would make it match too.
  q.Visible = 1;
  q.Tcp = {{2, 0}};
  Scanner().ScanProcesses(true);
  EXPECT_EQ(Lines("$YTK0722 \"Trojan.Hidden\"", kLogWarning), 1);  // only the one without a visible window
  EXPECT_EQ(Lines("$YTK0630 1", kLogError), 2);                    // the broken rule, once per process
}

// The expert-system rules the program ships, each against the process it is written for, and
// a plain one that none of them names.
TEST_F(ProcessScan, ShippedRulesNameWhatTheyFindAndLeaveAPlainProcessAlone) {
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db)) << YTK_DEFAULT_DB;
  TESSystem shipped("");
  {
    // The container is needed only while the base loads; the scripts stay in the base after it is
    // gone.
    ytktest::ScopedContainer c(db);
    ASSERT_TRUE(shipped.LoadBase());
  }
  ASSERT_GE(shipped.Scripts.size(), 5u);
  const std::string kPath = "c:\\users\\u\\app\\tool.exe";
  struct Case {
    const char* name;
    std::function<void(FakeSystem&, FakeProcess&)> plant;
    bool hidden;
    std::string line;  // the one rule line expected, empty for none
  } cases[] = {
      {"a plain process", [](FakeSystem&, FakeProcess&) {}, false, ""},
      {"a plain system process with a listening port",
       [](FakeSystem& sys, FakeProcess& p) {
         p.Tcp = {{2, 0}};
         // Windowless, listening and with the system attribute, but inside the Windows folder and
         // not packed: each trait alone must not set off a rule.
         p.Visible = 0;
         sys.files[p.Info.ExeFileName] = {0x4, 0x600};
       },
       false, ""},
      {"hidden from the process list", [](FakeSystem&, FakeProcess&) {}, true, "[ES]:$YTK2320 PROC.Hidden"},
      {"larger in memory than reported",
       [](FakeSystem&, FakeProcess& p) {
         p.Mapping = 0x10000;
         // 0x5000 is 20480, which is 8192 bytes over the reported 0x3000 and well past the slack
         // of 2000.
         p.Memory = Executable(0x5000);
       },
       false, "[ES]:$YTK2321 PROC.RealImgSize=20480"},
      {"system attribute outside the Windows folder",
       [](FakeSystem& sys, FakeProcess& p) { sys.files[p.Info.ExeFileName] = {0x4, 0x600}; }, false,
       "[ES]:$YTK2322 FILE.Attr.System=1, FILE.SysDir=0"},
      {"hidden file started from an autorun place",
       [](FakeSystem& sys, FakeProcess& p) {
         sys.files[p.Info.ExeFileName] = {0x2, 0x600};
         sys.autoruns.insert(p.Info.ExeFileName);
       },
       false, "[ES]:$YTK2323 File.Autorun=1, FILE.Attr.Hidden=1, FILE.SysDir=0"},
      {"windowless IRC connection",
       [](FakeSystem&, FakeProcess& p) {
         p.Visible = 0;
         p.Tcp = {{5, 6667}, {5, 6668}};
       },
       false, "[ES]:$YTK2324 TCP.Listen.IRC=2, WND.VisibleC=1"},
      {"windowless mail connection",
       [](FakeSystem&, FakeProcess& p) {
         // No windows at all, so VisibleC is 2 here, where the IRC case with one invisible window
         // has 1.
         p.Windows = p.Visible = 0;
         p.Tcp = {{5, 25}};
       },
       false, "[ES]:$YTK2325 TCP.Listen.Mail=1, WND.VisibleC=2"},
      {"packed windowless listener",
       [](FakeSystem& sys, FakeProcess& p) {
         // Only the file is replaced: its code section takes 0x1000 bytes in memory against 0x200
         // on disk, far over the factor of 1.2. The section count stays at two, as in memory.
         sys.images[p.Info.ExeFileName] = Executable(0x3000, 2, 0x1000);
         p.Visible = 0;
         p.Tcp = {{2, 0}};
       },
       false, "[ES]:$YTK2326 TCP.TCPPortListen=1, WND.VisibleC=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sys = FakeSystem();
    logs.clear();
    // The path is chosen by the words in the case's name, so renaming that case would move its
    // process out of the Windows folder.
    const bool system = std::string(c.name).find("system process") != std::string::npos;
    const std::string path = system ? "C:\\Windows\\System32\\svc.exe" : kPath;
    FakeProcess& p = c.hidden ? sys.hiddenProcesses.emplace_back() : sys.Add(70, path);
    if (c.hidden) {
      p.Info = {70, 0, 0, 0, path};
      p.Modules = {{kBase, 0x3000, path}};
    }
    p.Windows = 1;
    p.Visible = 1;
    sys.images[path] = Executable(0x3000);
    p.Memory = Executable(0x3000);
    p.Mapping = 0x3000;
    sys.files[path] = {0, 0x600};
    // Runs after the plain setup so that a case states only what makes its process different.
    c.plant(sys, p);
    TProcessScanner s = Scanner();
    s.Rules = &shipped;
    s.CheckProcessExt(path, 70, c.hidden);
    std::vector<std::string> found;
    for (const auto& l : logs) {
      // A shipped rule that fails to run would log this line and otherwise look like a rule that
      // found nothing.
      EXPECT_EQ(l.first.find("$YTK0630"), std::string::npos) << l.first;
      if (l.first.rfind("[ES]:", 0) == 0) found.push_back(l.first);
    }
    // The whole list is compared, so a second rule firing on the same process fails the test as
    // well.
    EXPECT_EQ(found, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace ytk
