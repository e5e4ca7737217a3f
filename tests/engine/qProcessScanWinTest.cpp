// The process stage over the running system: child processes of the test (hidden windows, a
// listening socket, a marker text in memory, a shared library) found with their modules,
// given their facts and judged by memory-scan bases built with the format module. Wine's own
// service processes are in the list too, so only the children are looked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseFixtures.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/rules/qESUserScript.h"
#include "engine/rules/qProcessScan.h"

namespace ytk {
namespace {

// The child's marker, as its image holds it.
const char kMarker[] = "YTK process-scan test marker: a text no other program holds";
constexpr uint8_t kMarkerRun = 40;

std::string TestFolder() { return ExtractFilePath(ytktest::SelfPath()); }

class Child {
 public:
  Child(const std::string& exe, const std::string& library) {
    static int n = 0;
    const std::string event = "ytk-procscan-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    std::string cmd = "\"" + exe + "\" " + event + (library.empty() ? "" : " \"" + library + "\"");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (ready && CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
      HANDLE both[2] = {ready, pi_.hProcess};
      ready_ = WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    if (ready) CloseHandle(ready);
  }
  ~Child() {
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Ready() const { return ready_; }
  uint32_t Pid() const { return pi_.dwProcessId; }

 private:
  PROCESS_INFORMATION pi_{};
  bool ready_ = false;
};

class ProcessScanWin : public ytktest::ContainerTest {
 protected:
  void SetUp() override {
    exe = folder.File("child.exe");
    ASSERT_TRUE(CopyFileA((TestFolder() + "ytkprocchild.exe").c_str(), exe.c_str(), FALSE));
    library = TestFolder() + "ytkquiet.dll";
    // The marker signature and a rule over it and the child's other facts.
    std::vector<uint8_t> run;
    for (size_t i = 2; i < 2u + kMarkerRun; ++i) run.push_back(FoldMemByte(static_cast<uint8_t>(kMarker[i])));
    const uint16_t lead = static_cast<uint16_t>(FoldMemByte(kMarker[0]) << 8 | FoldMemByte(kMarker[1]));
    std::vector<std::pair<uint16_t, TMemSign>> signs{{lead, {"Marker", 1, kMarkerRun, MemSignCrc(run.data(), run.size())}}};
    // Only facts the child holds for certain: under load Wine's TCP table does not always name
    // a socket's owner, and the single child's test checks that fact itself.
    std::vector<TMemDetectRec> rules{
        {"Test.Marker", 1, 2, {{"MARKER.1", 1, 1}, {"WND.VisibleC", 0, 1}}, {{"DLL.WS2_32", 1, 1}}, {}}};
    std::string sbody, rbody;
    ASSERT_TRUE(WriteMemSigns(signs, sbody, nullptr));
    ASSERT_TRUE(WriteMemRules(rules, rbody, nullptr));
    Install({{"neuralm.ytk", ytktest::BaseFile(sbody, 1)}, {"neurald.ytk", ytktest::BaseFile(rbody, 1)}});
    mem = std::make_unique<TMemScanBase>(Base());
    mem->LoadBases();
    ASSERT_EQ(mem->Rules.size(), 1u);
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    Ctx().StopFlag = 0;
  }
  void TearDown() override { Ctx().Logger->SetOnLog(nullptr); }
  TProcessScanner Scanner() {
    TProcessScanHost host;
    host.ScanFile = [this](const std::string& file, bool, uint32_t pid) {
      calls.emplace_back(AnsiLowerCase(file), pid);
      return 0;
    };
    TProcessScanner s(*sys, std::move(host));
    s.ExtEv = true;
    s.HeuristicLevel = 3;
    s.Rules = &noRules;
    s.Runner = &runner;
    s.MemScan = mem.get();
    return s;
  }
  // Paths as the system reports them may differ in case from those the test wrote.
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& l : logs) n += AnsiLowerCase(l.first) == AnsiLowerCase(text);
    return n;
  }
  // Lines logged while the stage judged one process, from its "$YTK0062" line to the next
  // process's: other test programs' processes may hold the marker too.
  int CountFor(uint32_t pid, const std::string& text) const {
    const std::string head = "$YTK0062 " + std::to_string(pid) + " ";
    int n = 0;
    bool inside = false;
    for (const auto& l : logs) {
      if (l.first.rfind("$YTK0062 ", 0) == 0) inside = l.first.rfind(head, 0) == 0;
      n += inside && AnsiLowerCase(l.first) == AnsiLowerCase(text);
    }
    return n;
  }

  ytktest::TempDir folder;
  std::string exe, library;
  std::unique_ptr<TMemScanBase> mem;
  std::unique_ptr<IProcessScanSystem> sys = NewSystemProcessScanSystem();
  TESSystem noRules{""};
  TESUserScript runner;
  std::vector<std::pair<std::string, uint32_t>> calls;
  std::vector<std::pair<std::string, int32_t>> logs;
};

TEST_F(ProcessScanWin, TheFactsOfAChild) {
  Child child(exe, "");
  ASSERT_TRUE(child.Ready());
  TProcessScanner s = Scanner();
  ASSERT_TRUE(s.CheckProcessExt(exe, child.Pid(), false));
  const TTokenList& f = s.ProcessFacts;
  EXPECT_EQ(QueryTokenVal(f, "PROC.pID", 0), static_cast<int32_t>(child.Pid()));
  EXPECT_EQ(QueryTokenVal(f, "DLL.WS2_32", 0), 1);
  EXPECT_GE(QueryTokenVal(f, "WND.All", 0), 2);
  EXPECT_EQ(QueryTokenVal(f, "WND.Visible", -1), 0);
  EXPECT_EQ(QueryTokenVal(f, "WND.VisibleC", -1), 1);
  // Its connection to itself; Wine may not name the listener's owner.
  EXPECT_GE(QueryTokenVal(f, "TCP.Connected", 0), 1);
  EXPECT_LE(QueryTokenVal(f, "TCP.TCPPortListen", 0), 1);
  EXPECT_GE(QueryTokenVal(f, "Marker.1", 0), 1);
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(exe, bytes));
  EXPECT_EQ(QueryTokenVal(f, "FILE.Size", 0), static_cast<int32_t>(bytes.size()));
  for (const char* absent : {"PROC.Hidden", "FILE.SysDir", "FILE.PackedS", "PROC.ImgSize.Hide", "FILE.Hidden"})
    EXPECT_EQ(QueryTokenVal(f, absent, 0), 0) << absent;
  EXPECT_EQ(Count("$YTK0722 \"Test.Marker\""), 1);
}

TEST_F(ProcessScanWin, TheStageFindsTheChildrenTheirModulesOnceAndJudgesThem) {
  Child plain(exe, ""), first(exe, library), second(exe, library);
  ASSERT_TRUE(plain.Ready() && first.Ready() && second.Ready());
  TProcessScanner s = Scanner();
  EXPECT_TRUE(s.ScanProcesses(true));
  const std::string image = AnsiLowerCase(exe), lib = AnsiLowerCase(library);
  for (const Child* c : {&plain, &first, &second}) {
    int n = 0;
    for (const auto& call : calls) n += call.first == image && call.second == c->Pid();
    EXPECT_EQ(n, 1) << c->Pid();
    EXPECT_EQ(Count("$YTK0062 " + std::to_string(c->Pid()) + " " + exe), 1) << c->Pid();
  }
  int libraryScans = 0;
  for (const auto& call : calls) libraryScans += call.first == lib;
  EXPECT_EQ(libraryScans, 1);  // loaded by two children, checked once, as no process's image
  for (const auto& call : calls) {
    if (call.first == lib) {
      EXPECT_EQ(call.second, 0u);
    }
  }
  for (const Child* c : {&plain, &first, &second})
    EXPECT_EQ(CountFor(c->Pid(), "$YTK0722 \"Test.Marker\""), 1) << c->Pid();
  int network = 0;
  for (const auto& l : logs)
    if (l.first.rfind("$YTK0874 " + image + " $YTK0442 (", 0) == 0) {
      ++network;
      EXPECT_TRUE(ContainsText(l.first, "ws2_32.dll")) << l.first;
      EXPECT_EQ(l.second, kLogWarning);
    }
  EXPECT_EQ(network, 3);
}

// A module whose folder (with a blank in its name) was renamed away after it loaded is checked
// under the name the system gives, never as the program its text would start: "lib x\quiet.dll"
// read as a command line is "lib.exe" beside the folder.
TEST_F(ProcessScanWin, AModuleRenamedAwayIsCheckedByItsOwnNameNotByANeighbour) {
  const std::string libFolder = folder.File("lib x");
  ASSERT_TRUE(CreateDirectoryA(libFolder.c_str(), nullptr));
  const std::string moduleFile = libFolder + "\\quiet.dll";
  ASSERT_TRUE(CopyFileA(library.c_str(), moduleFile.c_str(), FALSE));
  Child child(exe, moduleFile);
  ASSERT_TRUE(child.Ready());
  if (!MoveFileA(libFolder.c_str(), folder.File("moved").c_str()))
    GTEST_SKIP() << "the system keeps the folder of a loaded module in place: " << GetLastError();
  const std::string decoy = folder.File("lib.exe");
  ASSERT_TRUE(CopyFileA(exe.c_str(), decoy.c_str(), FALSE));
  TProcessScanner s = Scanner();
  s.ExtEv = false;
  EXPECT_TRUE(s.ScanProcesses(false));
  int asLoaded = 0;
  for (const auto& call : calls) {
    EXPECT_NE(call.first, AnsiLowerCase(decoy));
    asLoaded += call.first == AnsiLowerCase(moduleFile);
  }
  EXPECT_EQ(asLoaded, 1);
}

}  // namespace
}  // namespace ytk
