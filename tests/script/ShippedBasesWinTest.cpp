// The shipped bases where files and the real registry take part: the clean-up run after
// deletions against files that are there or gone, the standard scripts that quarantine and clear
// the hosts file, and every wizard base on the test prefix's own registry, which raises nothing.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedWizardTestUtil.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"

namespace ytktest {
namespace {

class ShippedBasesWin : public ShippedWizardBaseTest {
 protected:
  void SetUp() override {
    ShippedWizardBaseTest::SetUp();
    present = work.File("present.exe");
    gone = work.File("gone.exe");
    ASSERT_TRUE(WriteFileBytes(present, "MZ"));
    ASSERT_TRUE(WriteFileBytes(work.File("present.dll"), "MZ"));
    ASSERT_TRUE(ytk::ForceFolders(work.File("system32")));
    ASSERT_TRUE(ytk::ForceFolders(work.File("SysWOW64")));
    ASSERT_TRUE(WriteFileBytes(work.File("system32\\userinit.exe"), "MZ"));
    // File names resolve through the real system; the Windows folder the scripts are told of is
    // the test's own, whose Userinit the clean places name (Wine has no userinit.exe).
    platform.windows = ytk::NormalizePathNoTrailingSlash(work.Path());
    platform.env["SystemRoot"] = platform.windows;
    userinit = work.File("system32\\userinit.exe") + ",";
    Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str())});
  }
  // The clean-up database's run after the deletion of Deleted, as the registry clean-up starts it.
  int Cleanup(int check, int fix, int id, const std::vector<std::string>& deleted, bool backup = false) {
    return ytk::ExecuteWizard("exc", check, fix, nullptr, nullptr, backup, id, deleted);
  }
  std::string present, gone, userinit;
};

TEST_F(ShippedBasesWin, CleanupAfterDeletionsRepairsWhatNamesADeletedFileAndKeepsTheRest) {
  const std::string notepad = std::string(kIfeo) + "\\notepad.exe", viewer = std::string(kIfeo) + "\\taskmgr.exe";
  const std::string goneDll = work.File("gone.dll");
  const std::vector<std::string> deleted = {gone, goneDll};
  const std::string appinit = work.File("present.dll") + " " + goneDll;
  const std::string shell = "explorer.exe," + gone, cmd = gone + " \"%1\" %*";
  const std::string ifExists = "if exist \"" + gone + "\" \"" + gone + "\"", beside = userinit + gone + ",";
  const char* appinitKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  const char* userWl = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  const std::string presentDll = work.File("present.dll");
  const struct {
    int id;
    int level;
    std::vector<RegVal> plant;
    std::vector<RegVal> fixed;
  } cases[] = {
      {1, 3, {Sz(kLM, kWinlogon, "Shell", shell.c_str())}, {Sz(kLM, kWinlogon, "Shell", "explorer.exe")}},
      {1, 3, {Sz(kCU, userWl, "Shell", gone.c_str())}, {Gone(kCU, userWl, "Shell")}},
      {2, 3, {Sz(kLM, kWinlogon, "Userinit", gone.c_str())}, {Sz(kLM, kWinlogon, "Userinit", userinit.c_str())}},
      {2, 3, {Sz(kLM, kWinlogon, "Userinit", beside.c_str())}, {Sz(kLM, kWinlogon, "Userinit", userinit.c_str())}},
      {3, 3, {Sz(kCR, "batfile\\shell\\open\\command", "", cmd.c_str())},
       {Sz(kCR, "batfile\\shell\\open\\command", "", "\"%1\" %*"), Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*")}},
      {4, 2, {Sz(kLM, notepad.c_str(), "Debugger", gone.c_str()), Sz(kLM, viewer.c_str(), "Debugger", present.c_str())},
       {Gone(kLM, notepad.c_str(), "Debugger"), Sz(kLM, viewer.c_str(), "Debugger", present.c_str())}},
      {5, 2, {Sz(kLM, appinitKey, "AppInit_DLLs", appinit.c_str())}, {Sz(kLM, appinitKey, "AppInit_DLLs", presentDll.c_str())}},
      {6, 2, {Sz(kCU, kCmdProc, "AutoRun", gone.c_str())}, {Gone(kCU, kCmdProc, "AutoRun")}},
      {6, 2, {Sz(kLM, kCmdProc, "AutoRun", ifExists.c_str())}, {Gone(kLM, kCmdProc, "AutoRun")}},
  };
  // What names no deleted file raises nothing, whether its file is there or not.
  Plant({Sz(kLM, kWinlogon, "Shell", ("explorer.exe," + present).c_str()), Sz(kLM, appinitKey, "AppInit_DLLs", presentDll.c_str()),
         Sz(kLM, viewer.c_str(), "Debugger", present.c_str()), Sz(kCU, kCmdProc, "AutoRun", present.c_str())});
  for (bool wide : {true, false}) {
    is64 = wide;
    EXPECT_EQ(Cleanup(1, -1, -1, deleted), 0);
  }
  // Without a list of deleted files nothing is judged gone.
  Plant(cases[0].plant);
  EXPECT_EQ(Cleanup(1, -1, -1, {}), 0);

  for (const auto& c : cases) {
    SCOPED_TRACE("exc." + std::to_string(c.id) + " " + c.plant[0].key);
    ResetRegistry(CleanWindows());
    Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str())});
    Plant(c.plant);
    const std::vector<std::string> planted = ScriptPlaces();
    EXPECT_EQ(Cleanup(c.level, -1, c.id, deleted), 1);
    // The clean-up after deletions' own run: every script, check and fix level 2, with backup.
    ytk::RunCleanupWizard(deleted, nullptr, nullptr);
    EXPECT_EQ(Items("WIZARD-EXC"), std::vector<std::string>{"<ITEM ID=\"" + std::to_string(c.id) + "\" Level=\"" +
                                                            std::to_string(c.level) + "\" Fixed=\"1\" />"});
    for (const RegVal& v : c.fixed) EXPECT_EQ(ValueMismatch(v), "");
    EXPECT_EQ(Cleanup(1, -1, c.id, deleted), 0);
    ytk::TQBackupEngine engine;
    ASSERT_TRUE(LoadWizardBackup(engine, ytk::WizardBackupFileName("exc")));
    engine.Restore(ytk::WizardBackupID("exc", c.id), true);
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
    std::filesystem::remove(ytk::WizardBackupFileName("exc"));
  }
}

// The clean-up runs after every extended deletion: an entry it cannot tie to a deleted file is
// not its to judge, however its command is written or whether its program is there.
TEST_F(ShippedBasesWin, CleanupAfterDeletionsLeavesWhatNamesNoDeletedFile) {
  const std::string hook = work.File("hook.bat"), tool = work.File("tool.bat"), macros = work.File("macros.txt");
  const std::string other = std::string(kIfeo) + "\\notepad.exe";
  const char* appinit32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  // The 32-bit programs' library is the one in SysWOW64: its 64-bit namesake was deleted.
  const std::string sys32Dll = work.File("system32\\both.dll"), wowDll = work.File("SysWOW64\\both.dll");
  ASSERT_TRUE(WriteFileBytes(wowDll, "MZ"));
  const std::vector<std::string> deleted = {gone, sys32Dll, work.File("hook.bat.old"), work.File("tool")};
  const std::string guarded = "if exist \"" + hook + "\" \"" + hook + "\"", withArgs = "\"" + tool + "\" inject",
                    doskey = "doskey /macrofile=" + macros, missing = work.File("missing.exe");
  const struct {
    const char* name;
    RegVal kept;
  } cases[] = {
      {"a guarded batch file", Sz(kLM, kCmdProc, "AutoRun", guarded.c_str())},
      {"a batch file with arguments", Sz(kCU, kCmdProc, "AutoRun", withArgs.c_str())},
      {"macros", Sz(kCU, kCmdProc, "AutoRun", doskey.c_str())},
      {"a code page", Sz(kLM, kCmdProc, "AutoRun", "chcp 65001>nul")},
      {"a debugger whose program is missing", Sz(kLM, other.c_str(), "Debugger", missing.c_str())},
      {"a 32-bit library of the system folder", Sz(kLM, appinit32, "AppInit_DLLs", sys32Dll.c_str())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRegistry(CleanWindows());
    Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str()), c.kept});
    is64 = true;
    EXPECT_EQ(Cleanup(1, -1, -1, deleted), 0);
    ytk::RunCleanupWizard(deleted, nullptr, nullptr);
    EXPECT_EQ(ValueMismatch(c.kept), "");
  }
  // The 32-bit view's entry of the deleted SysWOW64 library goes, its native namesake stays.
  ResetRegistry(CleanWindows());
  is64 = true;
  const char* appinitKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
  Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str()), Sz(kLM, appinit32, "AppInit_DLLs", "both.dll"),
         Sz(kLM, appinitKey, "AppInit_DLLs", "both.dll")});
  ytk::RunCleanupWizard({wowDll}, nullptr, nullptr);
  EXPECT_EQ(ValueMismatch(Sz(kLM, appinit32, "AppInit_DLLs", "")), "");
  EXPECT_EQ(ValueMismatch(Sz(kLM, appinitKey, "AppInit_DLLs", "both.dll")), "");
  std::filesystem::remove(ytk::WizardBackupFileName("exc"));
}

// The wizard checks that judge a program by the evidence against it: a Command Processor AutoRun
// whose program is gone or lies in a folder every user can write is fixed at its level; one
// whose program is there, outside such folders, is the administrator's (a code page, a batch file
// of theirs): named at the low level only, so the scan's fixing (level 2) leaves it, and the
// report offers its line. A task manager Debugger is a block whatever it names.
TEST_F(ShippedBasesWin, WizardChecksFixAGoneProgramAndLeaveOneThatIsThere) {
  const std::string taskmgr = std::string(kIfeo) + "\\taskmgr.exe", regedit = std::string(kIfeo) + "\\regedit.exe";
  const char* cmd32 = "SOFTWARE\\Wow6432Node\\Microsoft\\Command Processor";
  // A batch file of installed software, where no user can write, and one in Public.
  const char* pf = std::getenv("ProgramFiles");
  const char* pub = std::getenv("PUBLIC");
  ASSERT_TRUE(pf && pub);
  const std::string installed = std::string(pf) + "\\ytk-test-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(ytk::ForceFolders(installed));
  const std::string tool = installed + "\\tool.bat", shared = std::string(pub) + "\\ytk-test-" +
                           std::to_string(::GetCurrentProcessId()) + ".bat";
  ASSERT_TRUE(WriteFileBytes(tool, "@echo off"));
  ASSERT_TRUE(WriteFileBytes(shared, "@echo off"));
  struct Removed {
    std::string folder, file;
    ~Removed() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      std::filesystem::remove(file, ec);
    }
  } removed{installed, shared};
  const std::string missing = work.File("missing.cmd");
  const std::string started = "start \"\" " + missing, withArgs = "\"" + tool + "\" inject",
                    guarded = "if exist \"" + missing + "\" \"" + missing + "\"", viewer = "\"" + present + "\" /e",
                    guardedTool = "if exist \"" + tool + "\" \"" + tool + "\"",
                    inPublic = "\"" + shared + "\"";
  const struct {
    const char* name;
    const char* db;
    int id, level;
    RegVal planted;
    bool only64;
    const char* report;  // the report base that offers a program that is there, or null
  } cases[] = {
      {"an AutoRun of a gone batch file", "tsw", 7, 2, Sz(kLM, kCmdProc, "AutoRun", missing.c_str()), false, nullptr},
      {"a started program that is gone", "tsw", 7, 2, Sz(kCU, kCmdProc, "AutoRun", started.c_str()), false, nullptr},
      {"the 32-bit view's AutoRun", "tsw", 7, 2, Sz(kLM, cmd32, "AutoRun", missing.c_str()), true, nullptr},
      {"a batch file of the user's own", "tsw", 7, 1, Sz(kCU, kCmdProc, "AutoRun", withArgs.c_str()), false, "esc"},
      {"a batch file in a folder every user can write", "tsw", 7, 2, Sz(kCU, kCmdProc, "AutoRun", inPublic.c_str()), false,
       nullptr},
      {"a code page", "tsw", 7, 1, Sz(kLM, kCmdProc, "AutoRun", "chcp 65001>nul"), false, "esc"},
      // Any user can put the file a guard waits for in the user's folder: every prompt then runs it.
      {"a guarded batch file in the user's folder", "tsw", 7, 2, Sz(kLM, kCmdProc, "AutoRun", guarded.c_str()), false,
       nullptr},
      {"a guarded batch file of installed software", "tsw", 7, 1, Sz(kLM, kCmdProc, "AutoRun", guardedTool.c_str()),
       false, "esc"},
      {"a task manager that is gone", "bth", 1, 3, Sz(kLM, taskmgr.c_str(), "Debugger", missing.c_str()), false, nullptr},
      // In front of a system tool a debugger is a block, whatever it names.
      {"a process viewer in the task manager's place", "bth", 1, 3, Sz(kLM, taskmgr.c_str(), "Debugger", viewer.c_str()), false,
       nullptr},
  };
  for (const auto& c : cases) {
    for (bool wide : {true, false}) {
      if (c.only64 && !wide) continue;
      SCOPED_TRACE(std::string(c.name) + (wide ? " (64-bit)" : " (32-bit)"));
      is64 = wide;
      ResetRegistry(CleanWindows());
      Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str()), c.planted});
      // A hijack of the same base beside it, which the same fixing takes away.
      const bool tsw = std::string(c.db) == "tsw";
      const RegVal beside = tsw ? Sz(kCR, "exefile\\shell\\open\\command", "", "x.exe \"%1\"")
                                : Sz(kLM, regedit.c_str(), "Debugger", missing.c_str());
      const RegVal besideFixed = tsw ? Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*")
                                     : Gone(kLM, regedit.c_str(), "Debugger");
      Plant({beside});
      ExpectFoundAtItsLevel(c.db, c.id, c.level);
      // As the scan's stage 9 fixes (check and fix level 2, with backup), and the window at its
      // default level.
      Wizard(c.db, 2, 2, true, -1);
      EXPECT_EQ(ValueMismatch(besideFixed), "") << "the hijack beside it was not fixed";
      if (c.level == 1) {
        EXPECT_EQ(ValueMismatch(c.planted), "") << "a set-up that is there was changed";
      } else {
        EXPECT_EQ(ValueMismatch(Gone(c.planted.root, c.planted.key, c.planted.name)), "");
      }
      std::filesystem::remove(ytk::WizardBackupFileName(c.db));
      if (!c.report) continue;
      ytk::Ctx().SysCheckMenu.clear();
      EXPECT_GE(Wizard(c.report, 3, 0, false, -1), 1);
      int offered = 0;
      for (const ytk::TScriptCmdDescr& m : ytk::Ctx().SysCheckMenu)
        offered += m.Command.find(c.planted.name) != std::string::npos && m.Command.find(c.planted.key) != std::string::npos;
      EXPECT_EQ(offered, 1);
    }
  }
}

TEST_F(ShippedBasesWin, StandardScriptsQuarantineUnknownAutorunsAndClearTheHostsFile) {
  // A program of the Run key is copied into the quarantine; it stays where it is.
  Plant({Sz(kCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Updater", ("\"" + present + "\" /silent").c_str())});
  EXPECT_TRUE(main->ExecuteScriptText("", "begin if ExecuteStdScr(1) then OutRes := 'ran' end.", false, ""));
  EXPECT_EQ(main->OutResult, "ran");
  int quarantined = 0;
  if (std::filesystem::exists(work.File("Quarantine")))
    for (const auto& e : std::filesystem::recursive_directory_iterator(work.File("Quarantine")))
      quarantined += e.is_regular_file() && e.path().extension() != ".ini";
  EXPECT_EQ(quarantined, 1);
  EXPECT_TRUE(FileExists(present));

  // The hosts file of the folder the registry names: cleared after its copy was saved.
  ASSERT_TRUE(ytk::ForceFolders(work.File("etc")));
  Plant({Ex(kLM, kTcpip, "DataBasePath", ytk::NormalizePathNoTrailingSlash(work.File("etc")).c_str())});
  const std::string hosts = work.File("etc\\hosts");
  ASSERT_TRUE(WriteFileBytes(hosts, "# comment\r\n127.0.0.1 localhost\r\n10.9.8.7 www.bank.example\r\n"));
  EXPECT_TRUE(main->ExecuteScriptText("", "begin ExecuteStdScr(4) end.", false, ""));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(hosts, text));
  EXPECT_EQ(text.find("bank.example"), std::string::npos) << text;
  EXPECT_NE(text.find("# comment"), std::string::npos) << text;
  bool copy = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(work.File("Backup"))) {
    std::string saved;
    copy |= e.path().filename().string().rfind("hosts_", 0) == 0 && ReadFileBytes(e.path().string(), saved) &&
            saved.find("10.9.8.7 www.bank.example") != std::string::npos;
  }
  EXPECT_TRUE(copy) << "no copy of the old hosts file in the backup folder";
}

TEST_F(ShippedBasesWin, EveryWizardBaseRaisesNothingOnTheTestPrefix) {
  // The prefix's own registry and file system, as the program meets them.
  ytk::SetDefaultRegistryApi(nullptr);
  ytk::SetScriptPlatformForTest(nullptr);
  for (const char* db : {"tsw", "bt", "prt", "scu", "bth", "exc", "esc", "net"}) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(std::string(db) + (wide ? " 64-bit" : " 32-bit"));
      is64 = wide;
      ExpectNothingFound(db);
    }
  }
}

}  // namespace
}  // namespace ytktest
