/*
 * Runs user scripts on the system's platform instead of the fake one, so that file, INI, process
 * and hosts functions meet real Windows objects. A test passes script text to Run or Out, then
 * compares OutResult with the captured log and with what Windows itself reports. Tests work inside
 * a scratch folder that the fixture empties beforehand and removes afterwards. Process tests start
 * this same executable in a role that only sleeps, mostly from renamed copies in that folder. Some
 * tests swap process-wide state, such as SystemRoot or the default registry, and put it back
 * before they end.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/qVirFileList.h"
#include "engine/removal/qYTKKernel.h"

namespace ytktest {
namespace {

// A minute is far beyond the waits in these tests (5 seconds at most), so a child that ends sooner
// was ended by someone; one left behind still goes away by itself.
int SleepingChild(const std::vector<std::string>&) {
  ::Sleep(60000);
  return 0;
}
// The constant exists for its initializer: the role is registered during static initialization, so
// a copy started with --child=script-sleeper finds it.
const bool kSleeperRole = RegisterChildRole("script-sleeper", SleepingChild);

// The same fixture on the system's platform.
class ScriptHostWinTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    // Has to follow the base SetUp, which installs the fake. The log capture and the command
    // handler set there stay in use.
    ytk::SetScriptPlatformForTest(nullptr);
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // GetTempPathA ends its result with a backslash, so none is added here. The process id keeps
    // test programs that run side by side out of each other's folder.
    dir = std::string(tmp) + "ytk_scriptwin_" + std::to_string(GetCurrentProcessId());
    std::error_code ec;
    // A folder may remain from an earlier process with the same id; the error code form keeps a
    // missing one from throwing.
    std::filesystem::remove_all(dir, ec);
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ScriptHostTest::TearDown();
  }
  // Has no trailing backslash; tests add their own separator.
  std::string dir;
};

TEST_F(ScriptHostWinTest, FileSearchWalksAFolderWithDotEntries) {
  WriteFileBytes(dir + "\\a.txt", "x");
  CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
  // Sorting makes the result independent of the order the file system returns. Folders get '/',
  // files get ':' and their directory bit, so a.txt gives 'a.txt:0'. '../' comes before './'
  // because '.' sorts below '/'. 'closed' is added only when Found is false after FindClose.
  const std::string text =
      "var S : TFileSearch; L : TStringList;\n"
      "begin\n"
      "  S := TFileSearch.Create(nil); L := TStringList.Create; L.Sorted := true;\n"
      "  if S.FindFirst('" + dir + "\\*') then\n"
      "    repeat\n"
      "      if S.ISDir then L.Add(S.FileName + '/') else L.Add(S.FileName + ':' + IntToStr(S.FileAttr and 16));\n"
      "    until not S.FindNext;\n"
      "  if S.FindClose and not S.Found then L.Add('closed');\n"
      "  OutRes := L.CommaText; L.Free; S.Free;\n"
      "end.";
  EXPECT_TRUE(Run(text)) << script.LastErrorMessage;
  EXPECT_EQ(script.OutResult, "../,./,a.txt:0,closed,sub/");
  // The mask holds an environment variable, so the search must expand it before it can find
  // anything. UpperCase makes the extension check independent of case.
  EXPECT_TRUE(Run("var S : TFileSearch; begin S := TFileSearch.Create(nil);"
                  " if S.FindFirst('%SystemRoot%\\*.exe') and (Pos('.EXE', UpperCase(S.FileName)) > 0) then"
                  " OutRes := 'found'; S.FindClose; S.Free end."));
  EXPECT_EQ(script.OutResult, "found");
  EXPECT_TRUE(Run("var S : TFileSearch; begin S := TFileSearch.Create(nil);"
                  " if not S.FindFirst('" + dir + "\\nothing*.zzz') then OutRes := 'none'; S.Free end."));
  EXPECT_EQ(script.OutResult, "none");
}

TEST_F(ScriptHostWinTest, FileSearchEndsSilentlyOnStop) {
  // The stop is requested from inside the command handler, while the script is still running, so
  // the FindFirst after RunScan is the first search to meet it.
  onCommand = [this](const std::string& cmd) {
    if (cmd == "MAIN-START") script.RequestAbort();
  };
  EXPECT_FALSE(Run("var S : TFileSearch; begin S := TFileSearch.Create(nil); RunScan;"
                   " S.FindFirst('" + dir + "\\*'); OutRes := 'went on' end."));
  EXPECT_TRUE(script.LastRunStopped);
  EXPECT_EQ(script.OutResult, "");
  // A stop is not an error: the run returns false and sets LastRunStopped, but writes no log line.
  EXPECT_TRUE(log.empty());
}

TEST_F(ScriptHostWinTest, IniFunctions) {
  const std::string ini = dir + "\\test.ini";
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  // Three results in one string: the write succeeded, the stored value is read back, and a missing
  // key gives the caller's default.
  EXPECT_EQ(Out("if INIStrParamWrite(" + q(ini) + ", 'Main', 'Key', 'Value 1') then OutRes := 'w';"
                "OutRes := OutRes + '|' + INIStrParamRead(" + q(ini) + ", 'Main', 'Key', 'def') + '|' +"
                " INIStrParamRead(" + q(ini) + ", 'Main', 'None', 'def')"),
            "w|Value 1|def");
  // The rows share one file and run in order: the section must exist before it is erased, and the
  // last row sees the effect of the erase. Erasing a key that is not there still counts as
  // success.
  const struct {
    const char* expr;
    const char* want;
  } cases[] = {
      {"INISectionExists(%s, 'Main')", "1"},
      {"INISectionExists(%s, 'Other')", "0"},
      {"INIEraseParam(%s, 'Main', 'Missing')", "1"},
      {"INIEraseParam(%s, 'Main', 'Key')", "1"},
      {"INIEraseSection(%s, 'Main')", "1"},
      {"INISectionExists(%s, 'Main')", "0"},
  };
  for (const auto& c : cases) {
    std::string e = c.expr;
    // A plain text replacement, not printf formatting; it needs exactly one %s in each expression.
    e.replace(e.find("%s"), 2, q(ini));
    EXPECT_EQ(Out("if " + e + " then OutRes := '1' else OutRes := '0'"), c.want) << c.expr;
  }
}

TEST_F(ScriptHostWinTest, EnvironmentAndParametersOfTheRealProcess) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  EXPECT_EQ(Out("OutRes := GetParamStr(0)"), self);
  // One past the last parameter gives an empty text, not a script error.
  EXPECT_EQ(Out("OutRes := GetParamStr(GetParamCount + 1)"), "");
  SetEnvironmentVariableA("YTK_SCRIPT_TEST", "yes");
  // An unknown variable reads as empty, so the joined text is just 'yes'.
  EXPECT_EQ(Out("OutRes := GetEnvironmentVariable('YTK_SCRIPT_TEST') + GetEnvironmentVariable('YTK_NO_SUCH')"),
            "yes");
  const std::string temp = Out("OutRes := GetTempDirectoryPath");
  // Stops here on an empty text, because back() below needs at least one character.
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  // The folder the system reports, whatever the environment says.
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  // A false value shows that the function does not read the variable. It is put back two lines on,
  // since other tests expand %SystemRoot%.
  SetEnvironmentVariableA("SystemRoot", "C:\\Elsewhere");
  EXPECT_TRUE(ytk::SameText(Out("OutRes := GetWindowsDirectoryPath"), std::string(windows) + "\\"));
  SetEnvironmentVariableA("SystemRoot", windows);
  EXPECT_EQ(Out("if IsWow64 then OutRes := 'x64'"), "x64");
}

TEST_F(ScriptHostWinTest, TerminateProcessByNameEndsMatchingProcesses) {
  const std::string notes = dir + "\\notes";
  CreateDirectoryA(notes.c_str(), nullptr);
  std::vector<PROCESS_INFORMATION> started;
  for (const char* name : {"notepad.exe", "anotherapp.exe"}) {
    const std::string exe = notes + "\\" + name;
    ASSERT_TRUE(CopyFileA(SelfPath().c_str(), exe.c_str(), FALSE));
    // The buffer is a writable string of its own because CreateProcess takes a non-const command
    // line.
    std::string cmd = "\"" + exe + "\" --child=script-sleeper";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    started.push_back(pi);
  }
  Sleep(300);
  // The empty name returns true yet must match nothing; treated as a part of a path it would fit
  // every process.
  EXPECT_EQ(Out("if TerminateProcessByName('') then OutRes := 'none ended'"), "none ended");
  // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means the process still runs.
  for (const auto& pi : started) EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The name is a piece of a path without a drive, and both images lie under it. The process id in
  // the folder name keeps unrelated processes from matching.
  EXPECT_EQ(Out("if TerminateProcessByName('ytk_scriptwin_" + std::to_string(GetCurrentProcessId()) +
                "\\notes\\') then OutRes := 'ended'"),
            "ended");
  for (const auto& pi : started) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Has no effect on a process that has already ended; if the expectation above failed, it keeps
    // the sleeper from outliving the test.
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  EXPECT_EQ(LinesWith(log, "notepad.exe)"), 1);
  EXPECT_EQ(LinesWith(log, "anotherapp.exe)"), 1);
  // The list the call filled stays for the script.
  EXPECT_EQ(Out("if RefreshProcessList and (GetProcessCount > 0) and (GetProcessPID(0) > 0) then OutRes := 'listed'"),
            "listed");
}

// The report's terminate line names the image by its full name text: that process ends, and
// neither its best-fit twin nor a neighbour in its folder does.
TEST_F(ScriptHostWinTest, TerminateProcessByNameWithAFullPathOutsideThePageEndsOnlyThatImage) {
  // U+014D is an o with a macron, whose best fit in a code page without it is a plain 'o'. That
  // makes the 'ooo' folder the twin: a lossy conversion would turn the first path into the second.
  // The third image differs from the first only in its file name.
  const std::wstring base = ytk::NameToWide(dir);
  const std::wstring images[] = {base + L"\\\u014D\u014D\u014D\\evil.exe", base + L"\\ooo\\evil.exe",
                                 base + L"\\\u014D\u014D\u014D\\evil2.exe"};
  CreateDirectoryW((base + L"\\\u014D\u014D\u014D").c_str(), nullptr);
  CreateDirectoryW((base + L"\\ooo").c_str(), nullptr);
  std::vector<PROCESS_INFORMATION> started;
  for (const std::wstring& exe : images) {
    ASSERT_TRUE(CopyFileW(ytk::NameToWide(SelfPath()).c_str(), exe.c_str(), FALSE));
    std::wstring cmd = L"\"" + exe + L"\" --child=script-sleeper";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    started.push_back(pi);
  }
  Sleep(300);
  const std::string name = ytk::NameFromWide(images[0]);
  // Checks the premise: the name must carry the character in its escaped form, or the script call
  // would not test that form at all.
  ASSERT_NE(name.find("<U+014D>"), std::string::npos);
  EXPECT_EQ(Out("if TerminateProcessByName('" + name + "') then OutRes := 'ended'"), "ended");
  // Termination completes asynchronously, so the target gets up to 5 seconds, while the survivors
  // are only asked for their present state.
  EXPECT_EQ(WaitForSingleObject(started[0].hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the image named";
  EXPECT_EQ(WaitForSingleObject(started[1].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the twin runs on";
  EXPECT_EQ(WaitForSingleObject(started[2].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the neighbour runs on";
  // The folder alone names no image.
  EXPECT_EQ(Out("if TerminateProcessByName('" + ytk::NameFromWide(base + L"\\\u014D\u014D\u014D\\") +
                "') then OutRes := 'none'"),
            "none");
  EXPECT_EQ(WaitForSingleObject(started[2].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (const auto& pi : started) {
    TerminateProcess(pi.hProcess, 0);
    // Windows keeps the image file locked until its process is gone, and TearDown has to delete
    // it.
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
  }
}

// The report row's terminate line on the real system: two processes of one image, and the line
// of one ends that one; a start time that is not the process's ends nothing.
TEST_F(ScriptHostWinTest, TerminateProcessOfAReportRowEndsOnlyThatProcess) {
  CreateDirectoryA((dir + "\\app").c_str(), nullptr);
  const std::string exe = dir + "\\app\\svchost.exe";
  ASSERT_TRUE(CopyFileA(SelfPath().c_str(), exe.c_str(), FALSE));
  PROCESS_INFORMATION pis[2]{};
  // Both processes run the same path, so only the process id and the start time tell them apart.
  for (PROCESS_INFORMATION& pi : pis) {
    std::string cmd = "\"" + exe + "\" --child=script-sleeper";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
  }
  const std::string started[2] = {ytk::GetProcessStartedText(pis[0].hProcess),
                                  ytk::GetProcessStartedText(pis[1].hProcess)};
  ASSERT_FALSE(started[0].empty());
  auto line = [&](DWORD pid, const std::string& start) {
    return "TerminateProcess(" + std::to_string(pid) + ", '" + exe + "', '" + start + "')";
  };
  // Process 1 is first named with the start time of process 0, a plausible but wrong value. Should
  // both have started at the same instant, a fixed old time takes its place, so the mismatch is
  // certain.
  const std::string other = started[0] == started[1] ? "1999-01-01 00:00:00.0000000" : started[0];
  // Emptied so that the size check below counts the lines of this one call.
  log.clear();
  EXPECT_EQ(Out("if " + line(pis[1].dwProcessId, other) + " then OutRes := 'ended' else OutRes := 'kept'"), "kept");
  EXPECT_EQ(LinesWith(log, "$YTK7920 " + std::to_string(pis[1].dwProcessId) + " ("), 1);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(WaitForSingleObject(pis[1].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(Out("if " + line(pis[0].dwProcessId, started[0]) + " then OutRes := 'ended'"), "ended");
  EXPECT_EQ(WaitForSingleObject(pis[0].hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the row's process";
  EXPECT_EQ(WaitForSingleObject(pis[1].hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the other runs on";
  for (PROCESS_INFORMATION& pi : pis) {
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
  }
}

TEST_F(ScriptHostWinTest, ExecuteFileTerminatesAChildThatOutlivesTheWait) {
  const std::string self = SelfPath();
  // Other test programs of this build may run the same image at the same time: only a child of
  // this process is the sleeper.
  const auto sleepers = [] {
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Process32FirstW fails unless the structure's size is set beforehand; the other fields start
    // as zero.
    PROCESSENTRY32W e{sizeof e};
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e))
      if (e.th32ParentProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
  };
  // Without this, a count of 0 at the end would not prove anything about the child started below.
  ASSERT_EQ(sleepers(), 0);
  const DWORD t0 = GetTickCount();
  // The child sleeps 60000 ms and the wait is 1000 ms, so the call has to end the child itself,
  // and it still returns true.
  EXPECT_EQ(Out("if ExecuteFile('" + self + "', '--child=script-sleeper', 0, 1000, true) then OutRes := 'ok'"), "ok");
  const DWORD took = GetTickCount() - t0;
  // The lower bound leaves room for the coarse steps of GetTickCount; the upper one is far below
  // the child's full sleep. The unsigned difference holds across a wrap of the counter.
  EXPECT_GE(took, 900u);
  EXPECT_LT(took, 8000u);
  EXPECT_EQ(LinesWith(log, "$YTK0799 1000 $YTK1294"), 1);
  Sleep(200);
  EXPECT_EQ(sleepers(), 0) << "the child is gone";
  EXPECT_EQ(Out("if not ExecuteFile('" + dir + "\\no such.exe', '', 0, 1000, true) then OutRes := 'no'"), "no");
}

TEST_F(ScriptHostWinTest, HostsFileKeepsItsCommentsAndGetsLocalhost) {
  // The hosts folder comes from the registry; an in-memory one points it at the test's folder.
  ytk::MemRegistryApi mem;
  // From here on the script's lookup of the hosts folder goes to mem, so the machine's own hosts
  // file is not the one rewritten.
  ytk::IRegistryApi* prev = ytk::SetDefaultRegistryApi(&mem);
  {
    ytk::TRegistry r(mem);
    r.RootKey = ytk::kHkeyLocalMachine;
    ASSERT_TRUE(r.OpenKey("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", true));
    r.WriteString("DataBasePath", dir);
  }
  const std::string hosts = dir + "\\hosts";
  EXPECT_EQ(Out("OutRes := GetHostsFileName"), hosts);
  // There is no hosts file yet, so the call has to create one with a heading and the localhost
  // line.
  EXPECT_EQ(Out("if ClearHostsFile then OutRes := 'made'"), "made");
  std::string text;
  ASSERT_TRUE(ReadFileBytes(hosts, text));
  EXPECT_EQ(text, "# Hosts file, cleared by YTK\r\n127.0.0.1       localhost\r\n");

  // Covers an indented comment, a foreign entry, a blank line and a last line that ends in LF
  // alone.
  const std::string entries = "# one\r\n  # two\r\n10.0.0.1 update.example\r\n\r\n127.0.0.1 localhost\n";
  OwnRemovalSettings removal;
  // A backup folder that cannot be made (its place is a file): the entries stay.
  ASSERT_TRUE(WriteFileBytes(dir + "\\blocked", "x"));
  removal.WorkFolderRoot = dir + "\\blocked\\";
  ASSERT_TRUE(WriteFileBytes(hosts, entries));
  // The backup comes first: when it cannot be made, the call returns false and leaves the file
  // byte for byte as it was.
  EXPECT_EQ(Out("if not ClearHostsFile then OutRes := 'kept'"), "kept");
  ASSERT_TRUE(ReadFileBytes(hosts, text));
  EXPECT_EQ(text, entries);
  EXPECT_EQ(LinesWith(log, "$YTK5506 hosts.txt"), 1);

  removal.WorkFolderRoot = dir + "\\work\\";
  // Clearing must also succeed on a read-only file.
  SetFileAttributesA(hosts.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Out("if ClearHostsFile then OutRes := 'cleared'"), "cleared");
  ASSERT_TRUE(ReadFileBytes(hosts, text));
  // Comments keep their indentation, the entry and the blank line go, and localhost is written
  // anew with its own spacing and CRLF.
  EXPECT_EQ(text, "# one\r\n  # two\r\n127.0.0.1       localhost\r\n");
  // The entries as they were are in the backup folder.
  std::vector<std::string> copies;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "\\work", ec))
    if (e.path().filename().string().rfind("hosts_", 0) == 0) copies.push_back(e.path().string());
  // Exactly one copy: the attempt with the blocked folder left none here.
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_TRUE(ReadFileBytes(copies[0], text));
  EXPECT_EQ(text, entries);
  // mem ends with this scope, so the default must not go on pointing to it.
  ytk::SetDefaultRegistryApi(prev);
}

TEST_F(ScriptHostWinTest, ComputerIdentityAndServiceNames) {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  // On input the size counts the terminating null; the call then overwrites it with the length.
  DWORD size = sizeof(name);
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(Out("OutRes := GetComputerName"), name);
  const std::string hash = Out("OutRes := GetComputerHash");
  EXPECT_EQ(hash, ytk::GetComputerHash());
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hash;
  EXPECT_EQ(Out("OutRes := GetComputerIP"), ytk::GetComputerIP());
  const std::string svc = Out("OutRes := GetYTKSvcName(3) + ',' + GetYTKSvcName(4)");
  EXPECT_EQ(svc, ytk::MachineSpecificName(8, 3) + "," + ytk::MachineSpecificName(8, 4));
  // Two names of 8 characters and a comma make 17, so the second name starts at index 9.
  EXPECT_EQ(svc.size(), 17u);
  EXPECT_NE(svc.substr(0, 8), svc.substr(9));
}

TEST_F(ScriptHostWinTest, SuspiciousFileReportsReachTheFoundList) {
  // The list belongs to the shared context and outlives the test, so it is created only when
  // absent and emptied before and after use.
  auto& list = ytk::Ctx().VirFileList;
  if (!list) list = std::make_unique<ytk::TVirFileList>();
  list->Clear();
  const std::string file = dir + "\\helper.dll";
  ASSERT_TRUE(WriteFileBytes(file, "MZ not really"));
  // The existing file, whose name is in the third argument, gives 'y'; the missing file and the
  // unregistered CLSID add an 'n' each.
  EXPECT_EQ(Out("if AddEvAlarmByName('" + file + "', 'Trojan.Test', 'a.dll, helper.dll') then OutRes := 'y';"
                " if not AddEvAlarmByName('" + dir + "\\missing.dll', 'x', '') then OutRes := OutRes + 'n';"
                " if not AddEvAlarmByCLSID('{00000000-0000-0000-0000-00000000ABCD}', 'x', '') then OutRes := OutRes + 'n'"),
            "ynn");
  // One entry shows that the two refused calls added nothing; the assertion also guards the access
  // to Items[0].
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Items[0].Kind, 3);
  EXPECT_EQ(LinesWith(log, "Trojan.Test ($YTK0194)"), 1);
  list->Clear();
}

}  // namespace
}  // namespace ytktest
