// The native process lists and the whole rootkit search under Wine, on the running system: a
// child of ours in the native list, the unhooked list refusing an unknown stub without running
// anything, the user-mode check run inside a child, and the golden stage lines without drivers.
#include "engine/rootkits/qRootkitSearch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DriverFixtures.h"
#include "core/report/qXMLLogger.h"
#include "core/text/qText.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/rootkits/qNativeProcessList.h"
#include "engine/rootkits/qUserModeHooks.h"

namespace ytk {
namespace {

// A child that waits until its named event is set (or 60 s pass).
int IdleChild(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, args[0].c_str());
  if (!e) return 3;
  WaitForSingleObject(e, 60000);
  CloseHandle(e);
  return 0;
}
const bool kIdleRole = ytktest::RegisterChildRole("idle", IdleChild);

// A child that plants an inline jump in its own copy of the test library, runs the check with
// repair and answers 0 when the jump was reported, recorded and undone.
int HookedChild(const std::vector<std::string>&) {
  const std::string folder = ytktest::SelfPath().substr(0, ytktest::SelfPath().rfind('\\') + 1);
  HMODULE m = LoadLibraryExA((folder + "ytkmaptest.dll").c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) return 10;
  auto* tick = reinterpret_cast<uint8_t*>(GetProcAddress(m, "MapTestTick"));
  auto* name = reinterpret_cast<uint8_t*>(GetProcAddress(m, "MapTestName"));
  uint8_t before[20];
  std::memcpy(before, tick, sizeof before);
  uint8_t jump[5] = {0xE9};
  const int32_t disp = static_cast<int32_t>(name - (tick + 5));
  std::memcpy(jump + 1, &disp, 4);
  DWORD old = 0;
  if (!VirtualProtect(tick, 5, PAGE_EXECUTE_READWRITE, &old)) return 11;
  std::memcpy(tick, jump, 5);
  VirtualProtect(tick, 5, old, &old);
  InitLogSystem();
  bool reported = false;
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t level) {
    reported |= level == 2 && t.find("MapTestTick") != std::string::npos && t.find("$YTK0714[") != std::string::npos;
  });
  CheckDllHooks(folder, "ytkmaptest.dll", true, "", "");
  std::vector<std::string> xml;
  Ctx().XMLLogger.SaveToStrings(xml);
  if (!reported) return 12;
  if (xml.size() != 3) return 13;  // the section, one line, its end
  return std::memcmp(before, tick, sizeof before) == 0 ? 0 : 14;
}
const bool kHookedRole = ytktest::RegisterChildRole("hooked", HookedChild);

// Starts the test program in a role; the caller waits and closes.
bool StartChild(const std::string& role, PROCESS_INFORMATION& pi) {
  std::string cmd = "\"" + ytktest::SelfPath() + "\" --child=" + role;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  return CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

TEST(NativeProcessListWin, ChildIsListedByTheNativeQuery) {
  const std::string eventName = "ytk_rk_idle_" + std::to_string(GetCurrentProcessId());
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(done, nullptr);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartChild("idle " + eventName, pi));
  TNativeProcessList native;
  EXPECT_TRUE(GetNativeProcessList(native));
  const int at = FindNativePid(native, pi.dwProcessId);
  ASSERT_GE(at, 0);
  EXPECT_TRUE(EndsText("engine_tests.exe", native[at].Text)) << native[at].Text;
  EXPECT_GE(FindNativePid(native, GetCurrentProcessId()), 0);

  InitLogSystem();
  const bool prevDebug = DebugMode;
  DebugMode = true;
  std::vector<std::string> debug;
  Ctx().Logger->SetOnDebugLog([&](const std::string& t) { debug.push_back(t); });
  TNativeProcessList unhooked;
  if (GetNativeProcessListUnhooked(unhooked)) {
    EXPECT_GE(FindNativePid(unhooked, pi.dwProcessId), 0);
  } else {
    // Wine's stubs reach the system through its dispatcher: the query is refused, not run.
    EXPECT_TRUE(unhooked.empty());
    ASSERT_FALSE(debug.empty());
    EXPECT_TRUE(StartsText("$YTK3604 \"", debug.back())) << debug.back();
  }
  // The child is in the reference list, so the handle and window owners do not name it.
  TNativeProcessList hidden;
  EXPECT_TRUE(SearchHiddenProcesses(hidden));
  EXPECT_LT(FindNativePid(hidden, pi.dwProcessId), 0);
  for (const TNativeProcess& h : hidden) EXPECT_GT(h.Pid, 10u);
  Ctx().Logger->SetOnDebugLog(nullptr);
  DebugMode = prevDebug;

  SetEvent(done);
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(done);
}

TEST(UserModeHooksWin, ChildFindsAndRepairsTheJumpPlantedInItself) {
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(StartChild("hooked", pi));
  DWORD code = 0xFFFF;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else TerminateProcess(pi.hProcess, 0xFFFD);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
}

TEST(RootkitSearchWin, WithoutDriversTheSearchGivesItsGoldenLines) {
  ytktest::DriverBench bench(ytktest::DriverBench::kReal);
  TYTKDriver driver;
  driver.KMBase = &bench.base;
  driver.SetFolder(bench.DriverFolder());
  TYTKDriverRK rk;
  rk.KMBase = &bench.base;
  rk.SetFolder(bench.DriverFolder());
  Ctx().Driver = &driver;
  Ctx().DriverRK = &rk;
  Ctx().XMLLogger.Clear();
  TRootkitBase base("");
  base.DLLSetups = {{"kernel32.dll", "", "", "", ""}, {"user32.dll", "", "", "", ""}};
  base.Setups = {{"IRP0DISK", "\\Driver\\Disk;disk.sys;KKKK"}};
  RunRootkitSearch(base, true, false, false);
  std::vector<std::string> lines;
  for (const auto& l : bench.logs) lines.push_back(std::to_string(l.second) + ":" + l.first);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1:1.1 $YTK0770",
                       "1: $YTK0054 kernel32.dll, $YTK1056 .edata",
                       "1: $YTK0054 user32.dll, $YTK1056 .edata",
                       "1:1.2 $YTK0769",
                       "1: $YTK2104 ntoskrnl.exe",
                       "1:1.4 $YTK0764",
                       "1: $YTK0827",
                       "1:$YTK1625",
                       "2: $YTK0657 [C0000002]",
                   }));
  // Both repair switches off: the service lists are never read.
  for (const std::string& d : bench.debug) EXPECT_NE(d, "$YTK0763 SA1a");
  driver.Uninstall();
  Ctx().Driver = nullptr;
  Ctx().DriverRK = nullptr;
}

}  // namespace
}  // namespace ytk
