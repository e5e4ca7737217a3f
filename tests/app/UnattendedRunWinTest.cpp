// ytk.exe run unattended, out of process: a copy of the program in a folder of its own, read as
// an administrator's (AdminOwnedFolders.h; its own profile switches the stages other than the
// file scan off), a fixture folder holding the standard anti-malware test file, and the ways a
// run starts and ends by itself: RUN=Y, a SCRIPT= file, a script appended to the program file,
// the watchdog, a new desktop.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "TestUtil.h"
#include "archive/RarTestWriter.h"
#include "archive/ZipTestWriter.h"
#include "archive/ZipWriter.h"
#include "app/startup/qInternalScript.h"
#include "app/startup/uStartParams.h"
#include "core/runtime/ByteView.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/qFileScanner.h"

namespace ytk::app {
namespace {

// The standard anti-malware test file; the program's default database names it as below.
const char kAntiMalwareTestText[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
const char kDetection[] = "\\test.com >>>>> EICAR-Test-File";
// The last line of every scan run in English.
const char kRunLastLine[] = "If you need help, send the report and the log to the support service";
// Only the file stage: the other stages are not what these tests are about, and take time.
const char kOwnProfile[] =
    "RootKitDetect=N\r\nScanProcess=N\r\nCheckLSP=N\r\nKeyloggerSearch=N\r\nScanSystem=N\r\nScanSystemIPU=N\r\n"
    "RepGoodFiles=Y\r\n";
using ytktest::kProgramStillRuns;
using ytktest::ProgramProcess;

bool FileHolds(const std::string& file, const std::string& text) {
  std::string bytes;
  return ytktest::ReadFileBytes(file, bytes) && bytes.find(text) != std::string::npos;
}

// Copy: the program Exe with the entries of its database container changed by Change (a base
// damaged or taken out), written back into the copy's resource.
bool CopyWithContainer(const std::string& exe, const std::string& copy,
                       const std::function<void(std::vector<TContainerInput>&)>& change) {
  std::vector<TContainerInput> entries;
  uint8_t key = 0;
  WORD language = 0;
  {
    HMODULE m = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return false;
    HRSRC r = FindResourceA(m, "X", "DB");
    HGLOBAL g = r ? LoadResource(m, r) : nullptr;
    const void* bytes = g ? LockResource(g) : nullptr;
    const ByteView container(bytes, bytes ? SizeofResource(m, r) : 0);
    TContainerDirectory dir;
    bool ok = bytes && ReadContainerDirectory(container, &dir);
    for (int i = 0; ok && i < dir.Count; ++i) {
      TContainerInput in{Trim(dir.Entries[i].Name), {}};
      ok = ReadContainerEntry(container, dir, i, in.Data);
      entries.push_back(std::move(in));
    }
    key = dir.Key;
    auto first = [](HMODULE, LPCSTR, LPCSTR, WORD lang, LONG_PTR to) -> BOOL {
      *reinterpret_cast<WORD*>(to) = lang;
      return FALSE;
    };
    EnumResourceLanguagesA(m, "DB", "X", first, reinterpret_cast<LONG_PTR>(&language));
    FreeLibrary(m);
    if (!ok) return false;
  }
  change(entries);
  std::string built, error;
  if (!BuildContainer(entries, key, built, &error) || !CopyFileA(exe.c_str(), copy.c_str(), FALSE)) return false;
  HANDLE u = BeginUpdateResourceA(copy.c_str(), FALSE);
  if (!u) return false;
  const bool ok = UpdateResourceA(u, "DB", "X", language, built.data(), static_cast<DWORD>(built.size()));
  return EndUpdateResourceA(u, !ok) && ok;
}

class UnattendedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileA(YTK_EXE_ADMIN_OWNED, Exe().c_str(), FALSE));
    ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.prf"), kOwnProfile));
    ASSERT_TRUE(ytktest::WriteFileBytes(infected.File("test.com"), kAntiMalwareTestText));
    ASSERT_TRUE(ytktest::WriteFileBytes(clean.File("clean.com"), std::string(68, 'x')));
    ASSERT_TRUE(ytktest::WriteFileBytes(suspect.File("suspect.com"), std::string(100, 's')));
    ASSERT_NO_FATAL_FAILURE(InstallSuspicionBase(suspect.File("suspect.com")));
  }
  // A daily base beside the program whose one record shares its head sum with File and not
  // its tail sum: a suspicion at the default heuristic level, never a detection.
  void InstallSuspicionBase(const std::string& file) {
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(file));
    TVirusDescr r;
    r.Name = "Test-Suspect";
    r.KeyLow = r.KeyHigh = static_cast<uint32_t>(facts.FileInfo.Size);
    r.Sums[0] = facts.FileInfo.HeadSum;
    r.Sums[1] = facts.FileInfo.TailSum ^ 1;
    std::string body, error;
    ASSERT_TRUE(WriteSignatureBody({r}, {}, false, body, &error)) << error;
    TBaseWriteOptions opt;
    opt.Date = UnixTimeToBaseDate(time(nullptr)) + 1;  // newer than the program's own bases
    opt.RecordCount = 1;
    const std::string base = program.File("BASE");
    ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
    ASSERT_TRUE(ytktest::WriteFileBytes(base + "\\daily.ytk", PackBaseFile(body, opt)));
  }
  std::string Exe() const { return program.File("ytk.exe"); }
  // The program started with Params, each quoted as it needs.
  bool Start(const std::string& exe, const std::vector<std::string>& params, ProgramProcess& p) {
    std::string cmd = "\"" + exe + "\" LANG=EN";
    for (const auto& item : params) cmd += " " + QuoteParam(item);
    return ytktest::StartProgramProcess(exe, cmd, p);
  }
  // A script that scans, saves the log and ends the program with the run's code.
  std::string JobScript(const std::string& log) {
    const std::string file = program.File("job.pas");
    EXPECT_TRUE(ytktest::WriteFileBytes(file, "begin\r\n  RunScan;\r\n  SaveLog('" + log +
                                                  "');\r\n  ExitYTK;\r\nend.\r\n"));
    return file;
  }

  ytktest::TempDir program, infected, clean, suspect;
};

TEST_F(UnattendedRunTest, ScriptFileScansSavesTheLogAndEndsWithTheRunsCode) {
  struct Row {
    const char* name;
    std::string folder;
    DWORD code;
    std::string scanned;  // a line the saved log holds
    bool detection;
  } const rows[] = {
      {"threat", infected.Path(), 1, "test.com", true},
      {"suspicious only", suspect.Path(), 2, "suspect.com >>> suspected Test-Suspect", false},
      {"clean", clean.Path(), 0, "clean.com", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string log = program.File(std::string(r.name) + ".log");
    ProgramProcess p;
    ASSERT_TRUE(Start(Exe(), {"SCAN=" + r.folder, "SCRIPT=" + JobScript(log)}, p));
    EXPECT_EQ(p.WaitExit(120000), r.code);
    EXPECT_TRUE(FileHolds(log, r.scanned)) << log;
    EXPECT_EQ(FileHolds(log, kDetection), r.detection);
    EXPECT_TRUE(FileHolds(log, kRunLastLine));  // the whole run is in it
  }
}

// The work folders of process Pid under the Windows folder's Temp ("ytk_<pid>_<tag>").
std::vector<std::wstring> WorkFoldersOf(DWORD pid) {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring temp = std::wstring(windows) + L"\\Temp\\";
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW((temp + L"ytk_" + std::to_wstring(pid) + L"_*").c_str(), &d);
  if (f == INVALID_HANDLE_VALUE) return found;
  do found.push_back(temp + d.cFileName);
  while (FindNextFileW(f, &d));
  FindClose(f);
  return found;
}

// However a run ends, by ExitYTK or by the close box, the work folder it made (the scan of an
// archive writes its items there) goes with it; a folder of the same pattern that it did not
// make, and what that holds, stay.
TEST_F(UnattendedRunTest, ARunRemovesTheWorkFolderItMadeAndNoOther) {
  ytktest::TempDir packed;
  archive::ZipWriter zip;
  ASSERT_TRUE(zip.Add("inner.com", ByteView(std::string(300, 'i'))));
  ASSERT_TRUE(ytktest::WriteFileBytes(packed.File("packed.zip"), zip.Finish()));
  for (const bool byScript : {true, false}) {
    SCOPED_TRACE(byScript ? "ExitYTK" : "the close box");
    std::string cmd = "\"" + Exe() + "\" LANG=EN " + QuoteParam("SCAN=" + packed.Path());
    if (!byScript) cmd += " RUN=Y " + QuoteParam("SpoolLog=" + program.File("run.spool"));
    if (byScript) cmd += " " + QuoteParam("SCRIPT=" + JobScript(program.File("job.log")));
    ProgramProcess p;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = NameToWide(cmd);
    ASSERT_TRUE(CreateProcessW(NameToWide(Exe()).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &si, &p.pi));
    // Planted before the program runs, under its process number.
    const std::vector<std::wstring> before = WorkFoldersOf(p.pi.dwProcessId);
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring other =
        std::wstring(windows) + L"\\Temp\\ytk_" + std::to_wstring(p.pi.dwProcessId) + L"_00000000";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    ASSERT_TRUE(ytktest::WriteFileBytesW(other + L"\\kept.txt", "not the program's"));
    ResumeThread(p.pi.hThread);
    if (!byScript) {
      ASSERT_TRUE(ytktest::FindProgramMainWindow(p));
      const std::string spool = program.File("run.spool");
      for (int i = 0; i < 600 && !FileHolds(spool, kRunLastLine); ++i) Sleep(200);  // a hang guard
      ASSERT_TRUE(FileHolds(spool, kRunLastLine)) << spool;
      PostMessageA(p.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(p.WaitExit(120000), 0u);
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(WorkFoldersOf(p.pi.dwProcessId), std::vector<std::wstring>{other});
    std::string kept;
    EXPECT_TRUE(ytktest::ReadFileBytesW(other + L"\\kept.txt", kept));
    EXPECT_EQ(kept, "not the program's");
    DeleteFileW((other + L"\\kept.txt").c_str());
    RemoveDirectoryW(other.c_str());
  }
}

TEST_F(UnattendedRunTest, RunParameterStartsTheScanAndTheCloseBoxGivesItsCode) {
  struct Row {
    const char* name;
    std::string folder;
    DWORD code;
  } const rows[] = {{"threat", infected.Path(), 1}, {"clean", clean.Path(), 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string spool = program.File(std::string(r.name) + ".spool");
    ProgramProcess p;
    ASSERT_TRUE(Start(Exe(), {"SCAN=" + r.folder, "RUN=Y", "SpoolLog=" + spool}, p));
    ASSERT_TRUE(ytktest::FindProgramMainWindow(p));
    for (int i = 0; i < 600 && !FileHolds(spool, kRunLastLine); ++i) Sleep(200);  // a hang guard
    ASSERT_TRUE(FileHolds(spool, kRunLastLine)) << spool;
    EXPECT_EQ(FileHolds(spool, kDetection), r.code == 1);
    PostMessageA(p.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(p.WaitExit(60000), r.code);
  }
}

TEST_F(UnattendedRunTest, AppendedScriptRunsAtStartWithItsParametersAndTheScriptFileDoesNot) {
  const std::string marks = program.File("marks.txt");
  const std::string spool = program.File("appended.spool");
  const std::string script = "//<PARAMS\r\nSCAN=" + infected.Path() + "\r\nSpoolLog=" + spool +
                             "\r\nPARAMS>\r\nbegin\r\n  AddLineToTxtFile('" + marks +
                             "', 'appended');\r\n  RunScan;\r\n  ExitYTK;\r\nend.\r\n";
  std::string exe, block;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_EXE, exe));
  ASSERT_TRUE(MakeAppendedScriptBlock(script, 0x1234567, 0x89ABCDE, 0x5A5A, 0x00C3, &block));
  ASSERT_TRUE(ytktest::WriteFileBytes(Exe(), exe + block));
  const std::string other = program.File("other.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(other, "begin AddLineToTxtFile('" + marks + "', 'script file'); end."));

  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"SCRIPT=" + other}, p));
  EXPECT_EQ(p.WaitExit(120000), 1u);
  std::string ran;
  EXPECT_TRUE(ytktest::ReadFileBytes(marks, ran));
  EXPECT_EQ(ran, "appended\r\n");
  EXPECT_TRUE(FileHolds(spool, kDetection)) << spool;
}

// The block comes after the command line and changes only what it names: a spool file the
// command line asked for keeps receiving every line.
TEST_F(UnattendedRunTest, AnAppendedParameterBlockKeepsTheCommandLinesKeysItDoesNotName) {
  const std::string spool = program.File("kept.spool");
  const std::string script = "//<PARAMS\r\nScanProcess=N\r\nPARAMS>\r\nbegin\r\n  RunScan;\r\n  ExitYTK;\r\nend.\r\n";
  std::string exe, block;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_EXE, exe));
  ASSERT_TRUE(MakeAppendedScriptBlock(script, 0x1234567, 0x89ABCDE, 0x5A5A, 0x00C3, &block));
  ASSERT_TRUE(ytktest::WriteFileBytes(Exe(), exe + block));
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"SCAN=" + infected.Path(), "SpoolLog=" + spool}, p));
  EXPECT_EQ(p.WaitExit(120000), 1u);
  EXPECT_TRUE(FileHolds(spool, kDetection)) << spool;
  EXPECT_TRUE(FileHolds(spool, kRunLastLine)) << spool;
}

TEST_F(UnattendedRunTest, WatchdogEndsTheProgramAfterTheRunWithTheRunsCode) {
  const std::string file = program.File("watch.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "begin\r\n  RunScan;\r\n  ActivateWatchDog(2);\r\nend.\r\n"));
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"SCAN=" + infected.Path(), "SCRIPT=" + file}, p));
  EXPECT_EQ(p.WaitExit(120000), 1u);
}

TEST_F(UnattendedRunTest, NewDesktopCopyGetsTheQuotedFolderAndItsCodeComesBack) {
  const std::string folder = infected.File("My Dir");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(folder + "\\test.com", kAntiMalwareTestText));
  ASSERT_TRUE(DeleteFileA(infected.File("test.com").c_str()));
  const std::string log = program.File("child.log");
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"NewDsk=Y", "SCAN=" + folder + "\\", "SCRIPT=" + JobScript(log)}, p));
  EXPECT_EQ(p.WaitExit(120000), 1u);
  EXPECT_TRUE(FileHolds(log, "My Dir" + std::string(kDetection))) << log;
}

// The rootkit and keylogger searches of the program itself on the test prefix, a clean Wine
// machine: every module Wine loads into the program is one the keylogger base knows in its
// folder, and no system DLL's exports differ from its file, so neither search raises a line.
TEST_F(UnattendedRunTest, RootkitAndKeyloggerSearchesRaiseNothingOnACleanMachine) {
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.prf"),
                                      "RootKitDetect=Y\r\nScanProcess=N\r\nCheckLSP=N\r\nKeyloggerSearch=Y\r\n"
                                      "ScanSystem=N\r\nScanSystemIPU=N\r\n"));
  ytktest::TempDir empty;
  const std::string log = program.File("clean.log");
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"SCAN=" + empty.Path(), "SCRIPT=" + JobScript(log)}, p));
  EXPECT_EQ(p.WaitExit(120000), 0u);
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(log, text)) << log;
  EXPECT_NE(text.find(kRunLastLine), std::string::npos);
  // Every DLL of the rootkit base was examined, none skipped for want of its file.
  for (const char* dll : {"ntdll.dll", "win32u.dll", "sechost.dll", "wininet.dll"})
    EXPECT_NE(text.find(std::string("Checking the exports of ") + dll), std::string::npos) << dll;
  // The texts of the keylogger search's verdicts and findings, and of the user-mode hook check.
  for (const char* alarm : {"Module is not in the keyboard hook list", "Module is in another folder",
                            "No folder is known for the module", "Module loads under another handle",
                            "suspicious code found", "Keyboard hook modules found", "Export table entry changed",
                            "The rootkit database is not loaded", "Error while checking the module"})
    EXPECT_EQ(text.find(alarm), std::string::npos) << alarm << "\n" << text;
  // Lines of a hooked export begin with the DLL's name and the function after "Function ".
  for (const char* dll : {"ntdll.dll:", "kernel32.dll:", "kernelbase.dll:", "user32.dll:", "win32u.dll:", "gdi32.dll:",
                          "advapi32.dll:", "sechost.dll:", "ws2_32.dll:", "wininet.dll:"})
    EXPECT_EQ(text.find(std::string("Function ") + dll), std::string::npos) << dll << "\n" << text;
}

// Each way an unattended run used to end in 0 with nothing checked, or never end: the program
// ends by itself within the time limit, with its code, and says why in the spool file (and,
// where a job saves the log after the scan, in that log too: lines from before the scan stay).
TEST_F(UnattendedRunTest, EveryMistakeEndsWithItsCodeAndItsLine) {
  ytktest::TempDir slow;
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(ytktest::WriteFileBytes(slow.File("f" + std::to_string(i) + ".com"), "x"));
  const std::string missing = clean.File("no-such-folder");
  const std::string bad = program.File("bad.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(bad, "begin\r\n  RunScan\r\n  ExitYTK;\r\nend.\r\n"));
  const std::string empty = program.File("empty.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(empty, " \r\n"));
  const std::string watched = program.File("watched.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(watched, "begin\r\n  ActivateWatchDog(2);\r\n  RunScan;\r\n  ExitYTK;\r\nend.\r\n"));
  // Programs of their own folders (no base folder beside them) whose built-in signature bases
  // cannot be used.
  ytktest::TempDir damagedMain, noSignatures;
  ASSERT_TRUE(CopyWithContainer(Exe(), damagedMain.File("ytk.exe"), [](std::vector<TContainerInput>& entries) {
    for (TContainerInput& e : entries)
      if (e.Name == "main001.ytk") e.Data.back() ^= 0x10;
  }));
  ASSERT_TRUE(CopyWithContainer(Exe(), noSignatures.File("ytk.exe"), [](std::vector<TContainerInput>& entries) {
    std::erase_if(entries, [](const TContainerInput& e) { return e.Name == "main001.ytk" || e.Name == "daily.ytk"; });
  }));
  for (const ytktest::TempDir* d : {&damagedMain, &noSignatures})
    ASSERT_TRUE(ytktest::WriteFileBytes(d->File("ytk.prf"), kOwnProfile));
  // A RAR archive, and no extract base beside the program: it cannot be checked.
  ytktest::TempDir rar;
  ASSERT_TRUE(ytktest::WriteFileBytes(rar.File("packed.rar"), ytktest::Rar4({{"readme.txt", "hello"}})));
  // The same archive nested in a ZIP: the container is not checked whole either.
  ytktest::TempDir nested;
  ASSERT_TRUE(ytktest::WriteFileBytes(
      nested.File("outer.zip"),
      ytktest::ZipOfStoredWithExtra({{"a.txt", "a"}, {"inner.rar", ytktest::Rar4({{"readme.txt", "hello"}})}}, "", "")));
  // A ZIP of aligning writers (zero padding in its extra fields) whose test file comes after
  // the unpacker's item budget.
  ytktest::TempDir padded;
  {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 10000; ++i) members.emplace_back("f" + std::to_string(i) + ".txt", "x");
    members.emplace_back("test.com", kAntiMalwareTestText);
    const std::string pad = std::string("\x00\x00\x08\x00", 4) + std::string(4, '\0');
    ASSERT_TRUE(ytktest::WriteFileBytes(padded.File("padded.zip"), ytktest::ZipOfStoredWithExtra(members, pad, pad)));
  }
  // A folder left out of a scan area that is its only subfolder: the area's own files count.
  ytktest::TempDir parent;
  ASSERT_TRUE(ytktest::WriteFileBytes(parent.File("test.com"), kAntiMalwareTestText));
  ASSERT_TRUE(CreateDirectoryA(parent.File("sub").c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(parent.File("sub") + "\\clean.com", std::string(68, 'x')));
  // A base of the base folder that is damaged: the scan runs on the others, but is not whole.
  ytktest::TempDir damagedFolderBase;
  ASSERT_TRUE(CopyFileA(YTK_EXE_ADMIN_OWNED, damagedFolderBase.File("ytk.exe").c_str(), FALSE));
  ASSERT_TRUE(ytktest::WriteFileBytes(damagedFolderBase.File("ytk.prf"), kOwnProfile));
  ASSERT_TRUE(CreateDirectoryA(damagedFolderBase.File("BASE").c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(damagedFolderBase.File("BASE") + "\\main005.ytk", std::string(4000, 'g')));
  // An update from a mirror nobody serves, then a scan that finds nothing: not a clean run.
  const std::string updater = program.File("update.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(updater, "begin\r\n  ExecuteAVUpdateEx('http://127.0.0.1:9/up/', 1, '', '', '');\r\n"
                                               "  RunScan;\r\n  ExitYTK;\r\nend.\r\n"));
  // A file to scan that the start-up script makes before it starts the scan.
  const std::string made = program.File("made.com");
  const std::string maker = program.File("maker.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(maker, "begin\r\n  AddLineToTxtFile('" + made +
                                                 "', 'harmless');\r\n  RunScan;\r\n  ExitYTK;\r\nend.\r\n"));
  struct Row {
    std::string name;
    std::vector<std::string> params;
    DWORD code;
    std::string line;   // in the spool file
    bool job;           // the job script saves the log after its scan: the line is in it too
    std::string exe = {};  // another program file than the test's copy
  } const rows[] = {
      {"scan area missing", {"HiddenMode=3", "SCAN=" + missing}, 3, "SCAN=" + missing + ": no such file or folder", true},
      {"scan area is a file", {"HiddenMode=3", "SCAN=" + infected.File("test.com")}, 3, "is a file, not a folder", true},
      {"every scan area counts", {"HiddenMode=3", "SCAN=" + infected.Path(), "SCAN=" + clean.Path()}, 1, kDetection, true},
      {"no scan area", {"HiddenMode=3"}, 3, "Nothing to scan", true},
      {"script missing", {"HiddenMode=3", "SCAN=" + clean.Path(), "SCRIPT=" + program.File("none.pas")}, 3,
       "the start-up script cannot be read", false},
      {"script that is empty", {"HiddenMode=3", "SCAN=" + clean.Path(), "SCRIPT=" + empty}, 3,
       "the start-up script is empty", false},
      {"script with a syntax error", {"HiddenMode=3", "SCAN=" + clean.Path(), "SCRIPT=" + bad}, 3,
       "The start-up script did not run to its end", false},
      {"watchdog during a slow scan", {"HiddenMode=3", "SCAN=" + slow.Path(), "SleepScanTime=1000", "SCRIPT=" + watched}, 4,
       "The watchdog ended the program before the job was done (exit code 4 unless a threat was found). Files: ",
       false},
      {"unknown hidden mode", {"HiddenMode=7", "SCAN=" + clean.Path()}, 0, "HiddenMode=7: not 0 to 3", true},
      {"profile is a folder", {"HiddenMode=3", "PROFILE=" + clean.Path(), "SCAN=" + clean.Path()}, 0,
       "is a folder, not a profile file", true},
      {"profile missing", {"HiddenMode=3", "PROFILE=" + program.File("none.prf"), "SCAN=" + clean.Path()}, 0,
       "none.prf: no such file or folder", true},
      {"hidden with nothing to do", {"HiddenMode=3", "SCAN=" + clean.Path()}, 3,
       "a hidden window with no scan and no script to run", false},
      {"hidden scan without a script", {"HiddenMode=2", "SCAN=" + infected.Path(), "RUN=Y"}, 1,
       "The unattended job is done", false},
      {"a question nobody can answer", {"HiddenMode=3", "SCAN=" + clean.Path(), "RUN=Y", "AntiRootKitSystemKernel=Y"}, 3,
       "Not asked, nobody is at the screen", false},
      {"a start nobody can confirm says the scan did not run",
       {"HiddenMode=3", "SCAN=" + clean.Path(), "RUN=Y", "AntiRootKitSystemKernel=Y"}, 3,
       "The scan did not run: its start was not confirmed", false},
      {"bases cannot load: the main base is damaged", {"HiddenMode=3", "SCAN=" + infected.Path()}, 3,
       "Database load error: YTK-001 File main001.ytk is damaged", true, damagedMain.File("ytk.exe")},
      {"bases cannot load: no signature base at all", {"HiddenMode=3", "SCAN=" + infected.Path()}, 3,
       "No signature database is loaded; the scan is stopped", true, noSignatures.File("ytk.exe")},
      {"RAR archive without the extract base", {"HiddenMode=3", "SCAN=" + rar.Path(), "CheckArchives=Y", "ScanAllFiles=Y"},
       3, "packed.rar: RAR archives cannot be checked:", true},
      {"RAR archive nested in a ZIP", {"HiddenMode=3", "SCAN=" + nested.Path(), "CheckArchives=Y", "ScanAllFiles=Y"},
       3, "outer.zip/{ZIP}/inner.rar: RAR archives cannot be checked:", true},
      {"padded ZIP past the item budget", {"HiddenMode=3", "SCAN=" + padded.Path(), "CheckArchives=Y", "ScanAllFiles=Y",
       "RepGoodFiles=N"}, 3, "not checked in full (a limit was reached or an item was left out): " + padded.File("padded.zip"), true},
      {"a subfolder left out of a scan area", {"HiddenMode=3", "SCAN=" + parent.Path(), "NOSCAN=" + parent.File("sub")},
       1, parent.Path() + (kDetection + 1), true},
      {"a file to scan made by the start-up script", {"HiddenMode=3", "SCANFILE=" + made, "SCRIPT=" + maker}, 0,
       "it is checked if it is there when the scan starts", false},
      {"a file to scan that never comes", {"HiddenMode=3", "SCANFILE=" + program.File("never.com")}, 3,
       "Files checked: 0,", true},
      {"a damaged base in the base folder", {"HiddenMode=3", "SCAN=" + clean.Path()}, 3,
       "A base file of the base folder is damaged and is not used: ", true, damagedFolderBase.File("ytk.exe")},
      {"an update that fails", {"HiddenMode=3", "SCAN=" + clean.Path(), "SCRIPT=" + updater}, 3,
       "Database update failed", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string spool = program.File(r.name + ".spool");
    const std::string log = program.File(r.name + ".log");
    std::vector<std::string> params = r.params;
    params.push_back("SpoolLog=" + spool);
    if (r.job) params.push_back("SCRIPT=" + JobScript(log));
    ProgramProcess p;
    ASSERT_TRUE(Start(r.exe.empty() ? Exe() : r.exe, params, p));
    EXPECT_EQ(p.WaitExit(60000), r.code);
    EXPECT_TRUE(FileHolds(spool, r.line)) << spool;
    if (r.job) {
      EXPECT_TRUE(FileHolds(log, r.line)) << log;
    }
  }
}

// A program run from a folder the ANSI page lacks characters of (a stick's folder named in
// another script) finds its own files, and a scan area so named on its command line is scanned.
TEST_F(UnattendedRunTest, AProgramFolderAndAScanAreaNamedOutsideThePageAreUsed) {
  const std::string tag = std::to_string(GetCurrentProcessId());
  const std::string home = program.File("ytk-<U+65E5><U+672C>-" + tag);
  const std::string area = infected.File("<U+30B9><U+30AD>-" + tag);
  ASSERT_TRUE(CreateDirectoryW(ytk::WidePath(home).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(ytk::WidePath(area).c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(ytk::WidePath(Exe()).c_str(), ytk::WidePath(home + "\\ytk.exe").c_str(), FALSE));
  ASSERT_TRUE(ytktest::WriteFileBytesW(ytk::NameToWide(home + "\\ytk.prf"), kOwnProfile));
  ASSERT_TRUE(ytktest::WriteFileBytesW(ytk::NameToWide(area + "\\test.com"), kAntiMalwareTestText));
  const std::string spool = program.File("names.spool");
  const std::string log = program.File("names.log");
  ProgramProcess p;
  ASSERT_TRUE(Start(home + "\\ytk.exe", {"HiddenMode=3", "SCAN=" + area, "SpoolLog=" + spool, "SCRIPT=" + JobScript(log)}, p));
  EXPECT_EQ(p.WaitExit(60000), 1u);
  // The scan names the file as the log writes names the page lacks.
  EXPECT_TRUE(FileHolds(log, "<U+30B9><U+30AD>-" + tag + kDetection)) << log;
  EXPECT_FALSE(FileHolds(spool, "no such file or folder")) << spool;
}

// A translation file that cannot be read (a folder here) is said at once, leaves the texts
// untranslated and holds nothing up.
TEST_F(UnattendedRunTest, UnreadableTranslationFileDoesNotHoldTheStartUp) {
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.loc"), "[EN]\r\nTxtLocDB=" + clean.Path() + "\r\n"));
  const std::string spool = program.File("texts.spool");
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"HiddenMode=3", "SCAN=" + clean.Path(), "SpoolLog=" + spool, "SCRIPT=" + JobScript(program.File("texts.log"))}, p));
  EXPECT_EQ(p.WaitExit(60000), 0u);
  std::string text;
  EXPECT_TRUE(ytktest::ReadFileBytes(spool, text));
  // Said before the file's (missing) texts take over, so in the language's own words.
  EXPECT_NE(text.find("Translation file cannot be read: " + clean.Path()), std::string::npos) << text;
  // And the language base keeps its texts: the lines after it are words, not keys.
  EXPECT_NE(text.find(kRunLastLine), std::string::npos) << text;
  EXPECT_EQ(text.find("[?YTK"), std::string::npos) << text;
}

// A translation file named bare, as the package's readme shows, is the program folder's.
TEST_F(UnattendedRunTest, ABareTranslationFileNameIsAFileOfTheProgramFolder) {
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.loc"), "[EN]\r\nTxtLocDB=own-texts.txt\r\n"));
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("own-texts.txt"), "YTK9100=\"Closing words of our own\"\r\n"));
  const std::string spool = program.File("own.spool");
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"HiddenMode=3", "SCAN=" + clean.Path(), "SpoolLog=" + spool, "SCRIPT=" + JobScript(program.File("own.log"))}, p));
  EXPECT_EQ(p.WaitExit(60000), 0u);
  std::string text;
  EXPECT_TRUE(ytktest::ReadFileBytes(spool, text));
  EXPECT_NE(text.find("Closing words of our own"), std::string::npos) << text;
  EXPECT_EQ(text.find("Translation file cannot be read"), std::string::npos) << text;
}

std::string g_seen;
BOOL CALLBACK FindAnyVisibleWindow(HWND hwnd, LPARAM lp) {
  auto* p = reinterpret_cast<ProgramProcess*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == p->pi.dwProcessId && IsWindowVisible(hwnd)) {
    char cls[128] = {}, title[128] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, title, sizeof title);
    g_seen = std::string(cls) + " / " + title;
    p->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

TEST_F(UnattendedRunTest, HiddenModeRunsTheJobWithoutShowingAWindow) {
  const std::string log = program.File("hidden.log");
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"HiddenMode=3", "SCAN=" + infected.Path(), "SCRIPT=" + JobScript(log)}, p));
  DWORD rc = kProgramStillRuns;
  for (int i = 0; i < 1200 && rc == kProgramStillRuns; ++i) {  // a hang guard
    EnumWindows(FindAnyVisibleWindow, reinterpret_cast<LPARAM>(&p));
    rc = p.WaitExit(100);
  }
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(p.window, nullptr) << g_seen;
  EXPECT_TRUE(FileHolds(log, kDetection)) << log;
}

TEST_F(UnattendedRunTest, AnonymousModeKeepsTheProgramOpenAgainstTheCloseBox) {
  ProgramProcess p;
  ASSERT_TRUE(Start(Exe(), {"AM=Y"}, p));
  ASSERT_TRUE(ytktest::FindProgramMainWindow(p));
  char title[64] = {};
  GetWindowTextA(p.window, title, sizeof title);
  EXPECT_STREQ(title, "");
  PostMessageA(p.window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(p.WaitExit(2000), kProgramStillRuns);
}

}  // namespace
}  // namespace ytk::app
