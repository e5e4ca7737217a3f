// Process, module and window lists and the process helpers under Wine, over a child process of
// this test program that loads the fixture DLL three times.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "TestUtil.h"
#include "core/system/SystemMonitor.h"
#include "core/runtime/qBinding.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"

using namespace ytk;

namespace {

// Runs the list classes and the process helpers against objects the tests create themselves, such
// as child processes, windows, files, registry keys and a memory page, so the expected ids and
// names are known. A child is this same program started with --child=idle: the role registered at
// start-up loads the fixture DLL, signals one event and waits for another, while the Child class
// holds both events and the process on the parent's side. Several lists are passed in with old
// entries, to show whether a call replaces them or appends.
constexpr DWORD kChildWaitMs = 20000;

// Without a backslash find_last_of gives npos, and npos + 1 is 0, so the result is then the bare
// DLL name.
std::string FixtureDll() {
  const std::string self = ytktest::SelfPath();
  return self.substr(0, self.find_last_of('\\') + 1) + "ytkfixture.dll";
}

// --child=idle READY QUIT DLL COUNT: loads DLL COUNT times, signals READY, waits for QUIT.
const bool kIdleRole = ytktest::RegisterChildRole("idle", [](const std::vector<std::string>& args) {
  // Each failure has its own exit code: 2 for missing arguments, 3 for a failed load, 4 for an
  // event that cannot be opened. In each case the child ends without signalling READY, which the
  // parent notices at once.
  if (args.size() < 4) return 2;
  // The library's path is a name text: a folder the page lacks is loaded by its own name.
  for (int i = 0; i < std::stoi(args[3]); ++i)
    if (!LoadLibraryW(NameToWide(args[2]).c_str())) return 3;
  // The events are only opened here, so the parent must create them before it starts the child.
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[0].c_str());
  HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, args[1].c_str());
  if (!ready || !quit) return 4;
  // Comes after the loads, so a parent that sees READY can count on the DLL being in the module
  // list. The loads are not released, which leaves the module's load count at COUNT.
  SetEvent(ready);
  // The time limit lets the child end by itself if the parent dies without setting QUIT.
  WaitForSingleObject(quit, 60000);
  return 0;
});

// Owns one idle child from start to end. The constructor returns when the child is ready, has
// ended early or has used up the wait, so a test must check started() before it relies on the
// child. The destructor asks the child to quit and terminates it if it does not.
class Child {
 public:
  // Exe and Dll empty: this program and the fixture beside it. Otherwise wide paths of copies.
  explicit Child(int loads, const std::wstring& exe = L"", const std::wstring& dll = L"") {
    // The process id in the tag keeps the event names apart from those of another test program
    // running at the same time.
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    readyName_ = "ytk-ready-" + tag;
    quitName_ = "ytk-quit-" + tag;
    // Manual-reset and unsignalled at first: once set, an event stays set, however late the other
    // side begins to wait.
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName_.c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quitName_.c_str());
    // The order must match what the idle role reads: READY, QUIT, DLL, COUNT. The paths are quoted
    // because they may hold blanks; the event names have none.
    std::wstring cmd = L"\"" + (exe.empty() ? NameToWide(ytktest::SelfPath()) : exe) + L"\" --child=idle " +
                       NameToWide(readyName_ + " " + quitName_) + L" \"" +
                       // The child's arguments come in the ANSI page: the library as its name text.
                       LossyPageToWide(dll.empty() ? FixtureDll() : NameFromWide(dll)) + L"\" " +
                       std::to_wstring(loads);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
      CloseHandle(pi_.hThread);
      // Waiting for the process as well ends the wait as soon as the child exits early. Index 0 is
      // READY, so only that result, not the child's exit or a timeout, counts as started.
      HANDLE both[2] = {ready_, pi_.hProcess};
      started_ = WaitForMultipleObjects(2, both, FALSE, kChildWaitMs) == WAIT_OBJECT_0;
    }
  }
  ~Child() {
    // The handle is null when CreateProcessW failed; then there are just the events to close.
    if (pi_.hProcess) {
      SetEvent(quit_);
      // A child that a test has already killed satisfies this wait at once, so the test need not
      // tell the destructor.
      if (WaitForSingleObject(pi_.hProcess, kChildWaitMs) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
      CloseHandle(pi_.hProcess);
    }
    CloseHandle(ready_);
    CloseHandle(quit_);
  }
  bool started() const { return started_; }
  uint32_t pid() const { return pi_.dwProcessId; }
  HANDLE process() const { return pi_.hProcess; }

 private:
  std::string readyName_, quitName_;
  HANDLE ready_ = nullptr, quit_ = nullptr;
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

bool EndsWithText(const std::string& s, const std::string& suffix) {
  // The length test comes first, since the subtraction would otherwise wrap around for a suffix
  // longer than s.
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// A name without a folder comes back whole, as npos + 1 is 0.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

// The result points into list and is valid only until that vector is filled again; null when no
// entry has this base name.
const TModuleInfo* FindModule(const std::vector<TModuleInfo>& list, const std::string& base) {
  for (const TModuleInfo& m : list)
    if (SameText(BaseName(m.FileName), base)) return &m;
  return nullptr;
}

// The steps build on each other: the child is first found and read, then loses the fixture, and is
// killed last, as the earlier calls need it running.
TEST(SystemMonitorWin, ChildIsListedReadUnloadedAndEnded) {
  ASSERT_TRUE(ytktest::FileExists(FixtureDll())) << FixtureDll();
  Child child(3);
  ASSERT_TRUE(child.started());
  const std::string exe = AnsiLowerCase(BaseName(ytktest::SelfPath()));

  TToolHelpProcessInfo toolhelp;
  TPSAPIProcessInfo psapi;
  std::vector<TProcessInfo> procs;
  toolhelp.GetProcessList(procs);
  // Matched by process id, because the parent runs the same exe and has the same name in the list.
  auto it = std::find_if(procs.begin(), procs.end(), [&](const TProcessInfo& p) { return p.PID == child.pid(); });
  ASSERT_NE(it, procs.end());
  EXPECT_EQ(it->ParentPID, GetCurrentProcessId());
  EXPECT_GT(it->Threads, 0u);
  // The Tool Help list gives the bare file name; the PSAPI list below gives a path that ends in
  // it, and 0 as the parent id.
  EXPECT_EQ(it->ExeFileName, exe);
  EXPECT_NE(it->PriorityClass, 0u);
  const size_t count = procs.size();
  toolhelp.GetProcessList(procs);
  // Appending to the old entries would about double the count. The margin of 5 allows for
  // processes that start between the two calls.
  EXPECT_LT(procs.size(), count + 5) << "a refresh replaces the list";

  psapi.GetProcessList(procs);
  it = std::find_if(procs.begin(), procs.end(), [&](const TProcessInfo& p) { return p.PID == child.pid(); });
  ASSERT_NE(it, procs.end());
  EXPECT_TRUE(EndsWithText(it->ExeFileName, exe)) << it->ExeFileName;
  EXPECT_EQ(it->ExeFileName, AnsiLowerCase(it->ExeFileName));
  EXPECT_EQ(it->ParentPID, 0u);

  // Image path and command line from the child's process environment block.
  EXPECT_TRUE(EndsWithText(GetProcessImagePath(child.pid()), exe)) << GetProcessImagePath(child.pid());
  EXPECT_TRUE(EndsWithText(GetProcessImagePathByHandle(child.process()), exe));
  const std::string cmd = GetProcessCommandLine(child.pid());
  EXPECT_TRUE(ContainsText(cmd, "--child=idle")) << cmd;
  EXPECT_TRUE(ContainsText(cmd, "ytkfixture.dll")) << cmd;
  EXPECT_EQ(GetProcessIdByHandle(child.process()), child.pid());
  EXPECT_TRUE(EndsWithText(GetProcessFullImageName(child.pid()), exe));
  EXPECT_TRUE(EndsWithText(GetProcessMainModule(child.pid()), exe));

  // Its modules: the exe first, the system DLLs and the fixture, with sizes.
  for (TSysProcessInfo* info : std::initializer_list<TSysProcessInfo*>{&toolhelp, &psapi}) {
    // A new vector for each class, so the second cannot pass on entries left by the first.
    std::vector<TModuleInfo> mods;
    info->GetModuleList(mods, child.pid());
    ASSERT_GE(mods.size(), 3u);
    EXPECT_TRUE(EndsWithText(mods[0].FileName, exe)) << mods[0].FileName;
    for (const char* dll : {"ntdll.dll", "kernel32.dll", "ytkfixture.dll"}) {
      const TModuleInfo* m = FindModule(mods, dll);
      ASSERT_NE(m, nullptr) << dll;
      EXPECT_GT(m->Size, 0u) << dll;
      EXPECT_NE(m->Handle, 0u) << dll;
    }
  }

  // Three loads, one unload call: FreeLibrary repeats until the module is gone.
  std::vector<TModuleInfo> mods;
  psapi.GetModuleList(mods, child.pid());
  const TModuleInfo* fixture = FindModule(mods, "ytkfixture.dll");
  ASSERT_NE(fixture, nullptr);
  // The handle is passed by value before mods is filled again; after the next call the fixture
  // pointer must not be used.
  EXPECT_TRUE(UnloadModuleFromProcess(child.pid(), fixture->Handle));
  psapi.GetModuleList(mods, child.pid());
  EXPECT_EQ(FindModule(mods, "ytkfixture.dll"), nullptr);
  // An entry that is still listed proves that the list was really read, and that the fixture is
  // not missing merely because the list came back empty.
  EXPECT_NE(FindModule(mods, "kernel32.dll"), nullptr);

  EXPECT_TRUE(TSysProcessInfo::KillProcess(child.pid()));
  // The exit code is final only after the process has ended; until then GetExitCodeProcess reports
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(child.process(), kChildWaitMs), WAIT_OBJECT_0);
  // Starts at 1 so that a failed query cannot pass for the expected exit code 0.
  DWORD code = 1;
  GetExitCodeProcess(child.process(), &code);
  EXPECT_EQ(code, 0u);
}

// A process and a module whose folder the ANSI page lacks, beside a twin in the folder its best fit
// names: every list gives the exact name text, lower-cased with its forms kept, and the twin
// stays another process with another file.
TEST(SystemMonitorWin, ProcessAndModuleOutsideThePageAreListedByTheirOwnNames) {
  // Declared before the children and so destroyed after them: Windows does not delete an exe or
  // DLL that is still in use.
  ytktest::TempDir dir;
  const std::wstring odd = NameToWide(dir.Path()) + L"\u014D\u014D\u014D", twin = NameToWide(dir.Path()) + L"ooo";
  std::wstring exes[2], dlls[2];
  const std::wstring folders[2] = {odd, twin};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(CreateDirectoryW(folders[i].c_str(), nullptr));
    // Both copies have the same file name, so only the folder tells the two processes apart.
    exes[i] = folders[i] + L"\\\u014Dx.exe";
    dlls[i] = folders[i] + L"\\fixture.dll";
    ASSERT_TRUE(CopyFileW(NameToWide(ytktest::SelfPath()).c_str(), exes[i].c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(NameToWide(FixtureDll()).c_str(), dlls[i].c_str(), FALSE));
  }
  Child child(1, exes[0], dlls[0]), other(1, exes[1], dlls[1]);
  ASSERT_TRUE(child.started() && other.started());
  const std::string exe = NameFromWide(exes[0]), dll = NameFromWide(dlls[0]);
  // The later comparisons rest on these escaped forms, so the test stops here if the name text
  // does not hold them.
  ASSERT_NE(exe.find("<U+014D><U+014D><U+014D>\\<U+014D>x.exe"), std::string::npos) << exe;

  std::vector<TProcessInfo> procs;
  // Reads procs by reference, so the same lambda serves each refilled list. The text for a missing
  // process equals no path and shows up plainly in a failure.
  auto entry = [&](uint32_t pid) -> std::string {
    for (const TProcessInfo& p : procs)
      if (p.PID == pid) return p.ExeFileName;
    return "(not listed)";
  };
  TPSAPIProcessInfo psapi;
  psapi.GetProcessList(procs);
  // LowerCaseName and not AnsiLowerCase, because the 'U' in "<U+014D>" must stay upper case.
  EXPECT_EQ(entry(child.pid()), LowerCaseName(exe));
  EXPECT_EQ(entry(other.pid()), LowerCaseName(NameFromWide(exes[1])));
  TToolHelpProcessInfo toolhelp;
  toolhelp.GetProcessList(procs);
  EXPECT_EQ(entry(child.pid()), "<U+014D>x.exe");

  EXPECT_TRUE(SameText(GetProcessImagePath(child.pid()), exe)) << GetProcessImagePath(child.pid());
  EXPECT_TRUE(SameText(GetProcessFullImageName(child.pid()), exe)) << GetProcessFullImageName(child.pid());
  // The command line names the image exactly; the library's name text it carries as typed stays
  // literal, its '<' escaped.
  const std::string cmd = GetProcessCommandLine(child.pid());
  EXPECT_TRUE(ContainsText(cmd, exe)) << cmd;
  // The child was given the library as the typed text "<U+014D>". Read back, the '<' becomes
  // "<U+003C>" and the rest stays, which gives "<U+003C>U+014D>".
  EXPECT_TRUE(ContainsText(cmd, "<U+003C>U+014D>")) << cmd;
  for (TSysProcessInfo* info : std::initializer_list<TSysProcessInfo*>{&psapi, &toolhelp}) {
    std::vector<TModuleInfo> mods;
    info->GetModuleList(mods, child.pid());
    ASSERT_FALSE(mods.empty());
    EXPECT_TRUE(SameText(mods[0].FileName, exe)) << mods[0].FileName;
    std::string listed;
    for (const TModuleInfo& m : mods) listed += "\n" + m.FileName;
    EXPECT_TRUE(std::any_of(mods.begin(), mods.end(), [&](const TModuleInfo& m) { return SameText(m.FileName, dll); }))
        << "the fixture by its own name, among:" << listed;
  }
}

TEST(SystemMonitorWin, ProcessesThatCannotBeOpened) {
  // An id that no running process is expected to have, so each helper takes its failure path.
  // GetProcessImagePath answers "?" there, the other text helpers an empty string.
  const uint32_t gone = 0x7FFFFFF0;
  EXPECT_EQ(GetProcessImagePath(gone), "?");
  EXPECT_EQ(GetProcessCommandLine(gone), "");
  EXPECT_EQ(GetProcessFullImageName(gone), "");
  EXPECT_EQ(GetProcessMainModule(gone), "");
  EXPECT_FALSE(TSysProcessInfo::KillProcess(gone));
  EXPECT_FALSE(UnloadModuleFromProcess(gone, 0x10000000));
  TPSAPIProcessInfo psapi;
  TToolHelpProcessInfo toolhelp;
  // The stale entry shows that the list is emptied even when the process cannot be opened. It is
  // put back before the second class is tried, as the first call has removed it.
  std::vector<TModuleInfo> mods = {TModuleInfo{1, 1, "stale"}};
  psapi.GetModuleList(mods, gone);
  EXPECT_TRUE(mods.empty());
  mods = {TModuleInfo{1, 1, "stale"}};
  toolhelp.GetModuleList(mods, gone);
  EXPECT_TRUE(mods.empty());
}

TEST(SystemMonitorWin, OwnModulesAndDrivers) {
  TPSAPIProcessInfo psapi;
  std::vector<TModuleInfo> mods;
  psapi.GetModuleList(mods, GetCurrentProcessId());
  ASSERT_GE(mods.size(), 3u);
  // A module handle is the module's base address, so in the own process the list can be checked
  // against GetModuleHandleA.
  EXPECT_EQ(mods[0].Handle, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
  EXPECT_TRUE(SameText(mods[0].FileName, ytktest::SelfPath()));
  const TModuleInfo* k32 = FindModule(mods, "kernel32.dll");
  ASSERT_NE(k32, nullptr);
  EXPECT_EQ(k32->Handle, reinterpret_cast<uintptr_t>(GetModuleHandleA("kernel32.dll")));
  EXPECT_GT(k32->Size, 0x1000u);
  std::vector<TDriverInfo> drivers = {TDriverInfo{1, "stale"}};
  TToolHelpProcessInfo toolhelp;
  toolhelp.GetDriverList(drivers);
  // The Tool Help class yields no drivers, but it still clears the list it is given.
  EXPECT_TRUE(drivers.empty());
  // Wine's EnumDeviceDrivers: whatever it answers, the list holds no stale entry.
  drivers = {TDriverInfo{1, "stale"}};
  psapi.GetDriverList(drivers);
  for (const TDriverInfo& d : drivers) EXPECT_NE(d.FileName, "stale");
  EXPECT_TRUE(IsNTPlatform());
}

// Default handling is enough, since the tests need only the windows' titles and visibility.
LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Makes one window for each case: visible and titled, hidden, owned, and without a title. Only the
// first may add its title to the list, while the window counts take in the owned and untitled ones
// too.
TEST(SystemMonitorWin, WindowTitlesSkipInvisibleOwnedAndUntitled) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "YtkTestWindow";
  RegisterClassA(&wc);
  auto make = [&](const char* title, bool visible, HWND owner) {
    // Without WS_CHILD the parent argument names an owner, so the owned window is still a
    // top-level window.
    HWND w = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                             0, 0, 100, 100, owner, nullptr, wc.hInstance, nullptr);
    return w;
  };
  HWND shown = make("ytk shown window", true, nullptr);
  HWND hidden = make("ytk hidden window", false, nullptr);
  HWND owned = make("ytk owned window", true, shown);
  HWND untitled = make("", true, nullptr);
  ASSERT_TRUE(shown && hidden && owned && untitled) << "needs an X display";

  TPSAPIProcessInfo info;
  std::vector<std::string> titles = {"earlier line"};
  info.GetWindowTitles(shown, titles);
  EXPECT_EQ(titles[0], "earlier line") << "the list is appended to";
  auto has = [&](const char* t) { return std::find(titles.begin(), titles.end(), t) != titles.end(); };
  EXPECT_TRUE(has("ytk shown window"));
  EXPECT_FALSE(has("ytk hidden window"));
  EXPECT_FALSE(has("ytk owned window"));
  for (const std::string& t : titles) EXPECT_FALSE(t.empty());

  EXPECT_EQ(GetWindowProcessId(shown), GetCurrentProcessId());
  EXPECT_EQ(GetWindowTextStr(shown), "ytk shown window");
  EXPECT_EQ(GetWindowTextStr(untitled), "");
  const int32_t visible = CountProcessWindows(GetCurrentProcessId(), true);
  const int32_t all = CountProcessWindows(GetCurrentProcessId(), false);
  EXPECT_GE(visible, 2);  // shown and untitled (owned windows are top-level too)
  // The hidden window accounts for the extra one.
  EXPECT_GE(all, visible + 1);
  // The owned window goes before its owner, because destroying an owner destroys its owned windows
  // as well and would leave a dead handle in the loop.
  for (HWND w : {owned, shown, hidden, untitled}) DestroyWindow(w);
  // An upper bound and not an exact count, as other windows of the process may go along with these
  // four.
  EXPECT_LE(CountProcessWindows(GetCurrentProcessId(), false), all - 4);
}

// Another program's title is its characters whole, and a "<U+XXXX>" it spells out stays
// literal: its '<' is escaped, so no later step reads it as the character it imitates.
TEST(SystemMonitorWin, WindowTitlesKeepEveryCharacterAndNoLiveForm) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"YtkTestWideWindow";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"Micr<U+006F>soft \u014D", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr) << "needs an X display";
  // The '<' of the typed form becomes "<U+003C>", while the real character at the end becomes
  // "<U+014D>". The two stay distinct, which is what lets NameToWide restore the exact title
  // below.
  const std::string want = "Micr<U+003C>U+006F>soft <U+014D>";
  EXPECT_EQ(GetWindowTextStr(w), want);
  EXPECT_EQ(NameToWide(GetWindowTextStr(w)), L"Micr<U+006F>soft \u014D") << "the exact title comes back";
  TPSAPIProcessInfo info;
  std::vector<std::string> titles;
  info.GetWindowTitles(w, titles);
  EXPECT_NE(std::find(titles.begin(), titles.end(), want), titles.end());
  DestroyWindow(w);
}

TEST(ProcessHelpersWin, Privileges) {
  // Needs an account whose token holds this privilege: enabling can switch on a privilege that is
  // present but cannot add one.
  EXPECT_TRUE(EnablePrivilege("SeDebugPrivilege", true));
  // Filled with a non-zero pattern so that the 0 expected below must have been written by the
  // call. For an unknown privilege the failure is in the return value, not in the error number.
  uint32_t err = 0xDEADBEEF;
  EXPECT_FALSE(SetTokenPrivilege("SeMadeUpPrivilege", true, &err));
  EXPECT_EQ(err, 0u);
  EXPECT_FALSE(EnablePrivilege("SeMadeUpPrivilege", true));
}

TEST(ProcessHelpersWin, NamesOfHandles) {
  ytktest::TempDir dir;
  const std::string file = dir.File("handle-name.txt");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "x"));
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The name is read while the handle is open. For a file "C:\Temp\d\handle-name.txt" the expected
  // answer is "\Temp\d\handle-name.txt", which is why the full path must end with it.
  const std::string name = GetFileNameByHandle(h);
  CloseHandle(h);
  EXPECT_TRUE(EndsWithText(name, "\\handle-name.txt")) << name;
  EXPECT_EQ(name.find(':'), std::string::npos) << "the path on its volume, without the drive";
  EXPECT_TRUE(EndsWithText(file, name)) << name;

  EXPECT_FALSE(CurrentUserKeyPrefix().empty());
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(GetRegKeyNameByHandle(k), "HKCU\\Software");
  RegCloseKey(k);
  // A class key of our own in the test prefix (a fresh prefix has no .txt class).
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.ytktest", 0, nullptr, 0,
                            KEY_READ | DELETE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The key was opened below HKLM\SOFTWARE\Classes, yet its name must come back in the shorter
  // HKCR form and not under HKLM.
  EXPECT_EQ(GetRegKeyNameByHandle(k), "HKCR\\.ytktest");
  RegCloseKey(k);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.ytktest");
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Compared without case, since the key may be stored as "System".
  EXPECT_TRUE(SameText(GetRegKeyNameByHandle(k), "HKLM\\SYSTEM")) << GetRegKeyNameByHandle(k);
  RegCloseKey(k);
}

TEST(ProcessHelpersWin, JumpPatchInTheOwnProcess) {
  // The page is not writable, so WriteJumpPatch has to change the protection itself and put it
  // back afterwards.
  uint8_t* page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READ));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WriteJumpPatch(page + 16, page + 0x100));
  // A near jump counts from the end of its five bytes: 256 - 16 - 5 = 235, stored low byte first
  // after 0xE9. The sixth byte is filled with a no-op, 0x90.
  const uint8_t expect[6] = {0xE9, 0x100 - 16 - 5, 0, 0, 0, 0x90};
  EXPECT_EQ(memcmp(page + 16, expect, 6), 0);
  MEMORY_BASIC_INFORMATION mbi = {};
  VirtualQuery(page, &mbi, sizeof mbi);
  EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ)) << "protection restored";
  // Beyond rel32 reach nothing is written.
  EXPECT_FALSE(WriteJumpPatch(page + 32, page + 0x100000000ull));
  // VirtualAlloc gives zeroed memory and the first patch ends at offset 21, so a zero here means
  // the spot was not touched. The refused target is about 4 GiB away, and a signed 32-bit distance
  // reaches 2 GiB.
  EXPECT_EQ(page[32], 0);
  VirtualFree(page, 0, MEM_RELEASE);
}

// These expectations hold for a 64-bit build only: Windows redirects system32 for 32-bit
// processes, so here there is nothing to switch off, restore or report.
TEST(ProcessHelpersWin, Wow64HelpersIn64BitProcess) {
  EXPECT_FALSE(IsWow64());
  EXPECT_FALSE(IsProcessWow64(GetCurrentProcess()));
  EXPECT_FALSE(DisableWow64Redirection());
  EXPECT_FALSE(RevertWow64Redirection());
  EXPECT_FALSE(IsWow64RedirectedPath("C:\\windows\\system32\\drivers\\x.sys"));
  const std::string wow = GetSysWow64Folder();
  // An empty answer is accepted; otherwise the folder must come without a closing backslash.
  if (!wow.empty()) {
    EXPECT_NE(wow.back(), '\\');
  }
  // kernel32 is already loaded in each Win32 process, so loading it again must give the same
  // handle.
  EXPECT_EQ(LoadSystemLibrary("kernel32.dll"), GetModuleHandleA("kernel32.dll"));
  EXPECT_NE(GetKernel32Proc("FreeLibrary"), nullptr);
  EXPECT_EQ(GetKernel32Proc("NoSuchExport"), nullptr);
}

TEST(ProcessHelpersWin, DriverLoadingAndMachineName) {
  // No driver image exists here; the native call answers an error status, never success.
  EXPECT_NE(LoadDriverByService("ytk-test-no-such-service"), 0);
  EXPECT_NE(UnloadDriverByService("ytk-test-no-such-service"), 0);
  const std::string a = MachineSpecificName(8, 1);
  // The first argument is the length of the name. The same pair of arguments must repeat the name,
  // another second argument must change it, and 0 there gives an empty string.
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a, AnsiLowerCase(a));
  EXPECT_EQ(MachineSpecificName(8, 1), a);
  EXPECT_NE(MachineSpecificName(8, 2), a);
  EXPECT_EQ(MachineSpecificName(8, 0), "");
}

}  // namespace
