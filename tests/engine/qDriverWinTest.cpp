// The driver front-ends on the real path under Wine, where no driver loads (ZwLoadDriver answers
// C0000002): each driver's install, failed load and removal with its log lines and nothing left
// behind. Then the self-guard's in-process layer: the ExitProcess patch, the message filter on a
// window, and the exits of a guarded child process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "DriverFixtures.h"
#include "core/text/qText.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "forms/Application.h"

namespace ytk {
namespace {

using ytktest::DriverBench;
using ytktest::SimDeviceKind;

// The second name of the prefix's own group list, read apart from the front-ends.
std::string WineSecondGroup() {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder", 0, KEY_READ, &k))
    return std::string();
  std::string buf(65536, '\0');
  DWORD type = 0, size = static_cast<DWORD>(buf.size());
  const LONG rc = RegQueryValueExA(k, "List", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ) return std::string();
  buf.resize(size);
  const size_t first = buf.find('\0');
  if (first == std::string::npos) return std::string();
  return Trim(buf.substr(first + 1, buf.find('\0', first + 1) - first - 1));
}

class RealDrivers : public testing::Test {
 protected:
  DriverBench bench{DriverBench::kReal};

  // The service key and the file are gone (and a test that failed halfway removes them).
  void ExpectNothingLeft(TDriverService& d) {
    EXPECT_FALSE(DriverBench::ServiceKeyExists(d.ServiceName));
    EXPECT_FALSE(ytktest::FileExists(d.DriverFile()));
    DeleteDriverService(d.ServiceName);
  }
  template <typename Driver>
  void Prepare(Driver& d) {
    d.KMBase = &bench.base;
    d.SetFolder(bench.DriverFolder());
    ASSERT_EQ(d.ServiceName.size(), 8u);
    ASSERT_EQ(d.FileName, d.ServiceName + ".sys");
    DeleteDriverService(d.ServiceName);
  }
};

TEST_F(RealDrivers, MainDriverInstallsFailsToLoadAndLeavesNothing) {
  TYTKDriver drv;
  Prepare(drv);
  // The machine's name is the same on every run.
  EXPECT_EQ(TYTKDriver().ServiceName, drv.ServiceName);
  ASSERT_TRUE(drv.Install());
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "Start"), "3");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "Type"), "1");
  EXPECT_EQ(DriverBench::ServiceValue(drv.ServiceName, "ImagePath"), "\\??\\" + drv.DriverFile());
  EXPECT_TRUE(EndsText("\\drivers\\" + drv.ServiceName + ".sys", drv.DriverFile()));
  EXPECT_TRUE(ytktest::FileExists(drv.DriverFile()));

  EXPECT_FALSE(drv.Load());
  EXPECT_EQ(drv.Status, kStatusNotImplemented);
  EXPECT_EQ(drv.Loaded, 0);
  EXPECT_EQ(drv.GetSDTAddress(), 0u);
  EXPECT_FALSE(drv.RegisterClient());
  EXPECT_EQ(drv.Status, kDriverNotLoadedStatus);
  drv.Unload();
  EXPECT_TRUE(drv.Uninstall());
  ExpectNothingLeft(drv);
  EXPECT_EQ(bench.debug, (std::vector<std::string>{"InstallDriver " + drv.ServiceName + ",\"" + drv.DriverFile() + "\"",
                                                   "LoadDriver " + drv.ServiceName, "UnLoadDriver " + drv.ServiceName,
                                                   "UnInstallDriver " + drv.ServiceName}));
  EXPECT_TRUE(bench.logs.empty());
}

TEST_F(RealDrivers, SelfGuardDoesNotSwitchOnAndSaysSoOnce) {
  TYTKDriverSG& sg = SelfGuard();
  Prepare(sg);
  EXPECT_FALSE(StartYTKGuard());
  EXPECT_FALSE(IsYTKGuardActive());
  EXPECT_FALSE(ExitProcessPatched());
  EXPECT_FALSE(PeekMessageHooked());
  EXPECT_EQ(bench.logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK0636: C0000002", kLogError}}));
  ExpectNothingLeft(sg);
  sg.KMBase = nullptr;
}

TEST_F(RealDrivers, RootkitDriverStaysInstalledForTheNextStartUntilRemoved) {
  TYTKDriverRK rk;
  Prepare(rk);
  Ctx().DriverRK = &rk;
  EXPECT_FALSE(rk.IsDriverReady());
  EXPECT_EQ(InstallPMDriver(), 2);
  EXPECT_EQ(rk.Status, kStatusNotImplemented);
  EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Start"), "1");
  EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Tag"), "1");
  const std::string group = WineSecondGroup();
  EXPECT_EQ(DriverBench::ServiceValue(rk.ServiceName, "Group"), group.empty() ? "<none>" : group);
  EXPECT_TRUE(ytktest::FileExists(rk.DriverFile()));
  EXPECT_EQ(InstallPMDriver(), 2);
  EXPECT_EQ(bench.logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK0657 [C0000002]", kLogError}}));
  // The driver is not running: the registration fails on the device.
  EXPECT_EQ(RemovePMDriver(true), 1);
  EXPECT_TRUE(DriverBench::ServiceKeyExists(rk.ServiceName));
  EXPECT_EQ(RemovePMDriver(false), 7);
  ExpectNothingLeft(rk);
  Ctx().DriverRK = nullptr;
}

TEST_F(RealDrivers, BootCleanerBuildsItsListsButRefusesToReportARunThatNeverHappened) {
  TYTKDriverBC bc;
  Prepare(bc);
  TBCJobLists lists;
  lists.DeleteFiles = {"C:\\x", "C:\\y"};
  lists.CopyPairs = {"C:\\a.exe||C:\\b.exe"};
  lists.QuarantineFiles = {"C:\\q.exe"};
  lists.DeleteRegKeys = {"HKLM\\SOFTWARE\\x"};
  ASSERT_TRUE(bc.Setup(lists));
  const std::string qr = GetWorkFolder(bench.removal, kQuarantineFolderName, false);
  struct Row {
    const char* name;
    std::string value;
  } rows[] = {
      {"Start", "1"},
      {"Tag", "1"},
      {"DelFile1", "\\??\\C:\\x"},
      {"DelFile2", "\\??\\C:\\y"},
      {"CpFileF1", "\\??\\C:\\a.exe"},
      {"CpFileT1", "\\??\\C:\\b.exe"},
      {"QrFile1", "\\??\\C:\\q.exe"},
      {"DelRegKey1", "\\Registry\\Machine\\SOFTWARE\\x"},
      {"QrPath", "\\??\\" + qr},
  };
  for (const Row& r : rows) EXPECT_EQ(DriverBench::ServiceValue(bc.ServiceName, r.name), r.value) << r.name;
  const DWORD attributes = GetFileAttributesA(qr.c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << qr;
  EXPECT_FALSE(bc.Load());
  EXPECT_EQ(bc.Status, kStatusNotImplemented);
  ASSERT_TRUE(bc.Unload());
  ExpectNothingLeft(bc);

  EXPECT_FALSE(bc.Execute(lists));
  EXPECT_TRUE(bench.LogHas("$YTK0657 [C0000002]", kLogError));
  ExpectNothingLeft(bc);
}

// ---- The in-process layer ----

void ReadExitProcessBytes(uint8_t (&bytes)[5]) {
  const void* entry = reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess"));
  ASSERT_NE(entry, nullptr);
  std::memcpy(bytes, entry, sizeof bytes);
}

class InProcessGuard : public testing::Test {
 protected:
  void TearDown() override {
    UnprotectOwnProcess();
    SelfGuard().Loaded = 0;
  }
};

TEST_F(InProcessGuard, ProtectPatchesOnceAndUnprotectRestoresTheOriginal) {
  uint8_t original[5], now[5], saved[5];
  ReadExitProcessBytes(original);
  // Without a protection, undoing does nothing.
  UnprotectOwnProcess();
  ReadExitProcessBytes(now);
  EXPECT_EQ(std::memcmp(now, original, 5), 0);

  ProtectOwnProcess();
  ASSERT_TRUE(ExitProcessPatched());
  ASSERT_TRUE(PeekMessageHooked());
  ProtectOwnProcess();  // a second time patches nothing more
  SavedExitProcessBytes(saved);
  EXPECT_EQ(std::memcmp(saved, original, 5), 0);
  ReadExitProcessBytes(now);
  EXPECT_EQ(now[0], 0xC3);
  EXPECT_EQ(std::memcmp(now + 1, original + 1, 4), 0);
  // The message loops' entry leads to the filter (looked at, and put back).
  const forms::TPeekMessageEntry filter = forms::SetPeekMessageEntry(nullptr);
  EXPECT_NE(filter, nullptr);
  forms::SetPeekMessageEntry(filter);

  UnprotectOwnProcess();
  EXPECT_FALSE(ExitProcessPatched());
  EXPECT_FALSE(PeekMessageHooked());
  EXPECT_EQ(forms::SetPeekMessageEntry(nullptr), nullptr);
  ReadExitProcessBytes(now);
  EXPECT_EQ(std::memcmp(now, original, 5), 0);
  UnprotectOwnProcess();
  ReadExitProcessBytes(now);
  EXPECT_EQ(std::memcmp(now, original, 5), 0);
}

// A window that counts what reaches it.
struct CountingWindow {
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<CountingWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (self && m == WM_CLOSE) {
      ++self->closes;
      return 0;  // counted, not destroyed
    }
    if (self && m == WM_APP + 1) ++self->others;
    return DefWindowProcA(w, m, wp, lp);
  }
  CountingWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "YtkGuardTestWindow";
    RegisterClassA(&wc);
    hwnd = CreateWindowA(wc.lpszClassName, "guard", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         wc.hInstance, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~CountingWindow() { DestroyWindow(hwnd); }
  // Posts WM_CLOSE, another message and WM_QUIT, then lets the program's own loop take them.
  void PostAndPump() {
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    PostMessageA(hwnd, WM_APP + 1, 0, 0);
    PostQuitMessage(9);
    // A swallowed message reads as an empty queue although more wait: pump a few times.
    for (int i = 0; i < 5; ++i) forms::Application().ProcessMessages();
    quits = forms::Application().Terminated() ? 1 : 0;
    forms::Application().ResetTerminated();
  }
  HWND hwnd = nullptr;
  int closes = 0, others = 0, quits = 0;
};

TEST_F(InProcessGuard, TheFilterDropsCloseAndQuitOnlyWhileTheGuardIsOn) {
  DriverBench bench;
  TYTKDriverSG& sg = SelfGuard();
  sg.KMBase = &bench.base;
  sg.SetFolder(bench.DriverFolder());
  bench.sim.ScriptLoad(sg.ServiceName, kStatusSuccess, ytktest::kGuardLink, SimDeviceKind::kSelfGuard);
  ASSERT_TRUE(StartYTKGuard());
  ASSERT_TRUE(PeekMessageHooked());
  {
    CountingWindow w;
    ASSERT_NE(w.hwnd, nullptr);
    w.PostAndPump();
    EXPECT_EQ(w.closes, 0);
    EXPECT_EQ(w.quits, 0);
    EXPECT_EQ(w.others, 1);
  }
  // Redirected but off: everything passes.
  sg.Loaded = 0;
  {
    CountingWindow w;
    w.PostAndPump();
    EXPECT_EQ(w.closes, 1);
    EXPECT_EQ(w.quits, 1);
    EXPECT_EQ(w.others, 1);
  }
  sg.Loaded = 1;
  ASSERT_TRUE(StopYTKGuard());
  EXPECT_FALSE(PeekMessageHooked());
  EXPECT_FALSE(ExitProcessPatched());
  sg.KMBase = nullptr;
  sg.Folder.clear();
}

// ---- A guarded child process ----
// Exit codes the child reports itself, apart from the ones of the exit it makes.
constexpr int kChildNotGuarded = 90;
constexpr int kChildExitDidNotReturn = 91;

// Switches the guard on over the simulated driver, then ends itself as Args[0] says.
int GuardedChild(const std::vector<std::string>& args) {
  DriverBench bench;
  TYTKDriverSG& sg = SelfGuard();
  sg.KMBase = &bench.base;
  sg.SetFolder(bench.DriverFolder());
  bench.sim.ScriptLoad(sg.ServiceName, kStatusSuccess, ytktest::kGuardLink, SimDeviceKind::kSelfGuard);
  if (!StartYTKGuard() || !ExitProcessPatched()) return kChildNotGuarded;
  const std::string how = args.empty() ? "" : args[0];
  if (how == "exit-returns") {
    // Through a pointer the compiler does not know as never returning.
    void(WINAPI* volatile exitProcess)(UINT) = ExitProcess;
    exitProcess(kChildExitDidNotReturn);  // returns at once while the guard is on
    return 5;                             // the orderly exit still ends the process
  }
  if (how == "exit") std::exit(6);
  if (how == "abort") std::abort();
  if (how == "close") {
    CloseKernelDrivers();
    if (ExitProcessPatched() || IsYTKGuardActive()) return kChildNotGuarded;
    void(WINAPI* volatile exitProcess)(UINT) = ExitProcess;
    exitProcess(7);  // the patches are gone: this ends the process
    return kChildExitDidNotReturn;
  }
  return kChildExitDidNotReturn;
}
const bool kGuardedChildRole = ytktest::RegisterChildRole("guarded", GuardedChild);

// Runs the child and answers its exit code; a child that hangs is ended, and only it.
DWORD RunGuardedChild(const std::string& how) {
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=guarded " + how;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFF;
  DWORD code = 0xFFFE;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 0xFFFD);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(GuardedProcess, EveryWayOutUndoesThePatches) {
  struct Row {
    const char* how;
    DWORD code;
  } rows[] = {
      {"exit-returns", 5},  // ExitProcess returned; then the run-time's exit undid the patch and ended it
      {"exit", 6},
      {"abort", 3},  // the run-time's abort code
      {"close", 7},
  };
  for (const Row& r : rows) EXPECT_EQ(RunGuardedChild(r.how), r.code) << r.how;
}

}  // namespace
}  // namespace ytk
