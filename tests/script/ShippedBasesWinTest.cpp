// The shipped bases where files and the real registry take part: the clean-up run after
// deletions against files that are there or gone, the standard scripts that quarantine and clear
// the hosts file, and every wizard base on the test prefix's own registry, which raises nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedBasesTestUtil.h"
#include "core/qFileIO.h"

namespace ytktest {
namespace {

class ShippedBasesWin : public ShippedBaseTest {
 protected:
  void SetUp() override {
    ShippedBaseTest::SetUp();
    present = work.File("present.exe");
    gone = work.File("gone.exe");
    ASSERT_TRUE(WriteFileBytes(present, "MZ"));
    ASSERT_TRUE(WriteFileBytes(work.File("present.dll"), "MZ"));
    ASSERT_TRUE(ytk::ForceFolders(work.File("system32")));
    ASSERT_TRUE(WriteFileBytes(work.File("system32\\userinit.exe"), "MZ"));
    // File names resolve through the real system; the Userinit of the clean places is a file
    // the test made (Wine has no userinit.exe).
    platform.env["SystemRoot"] = ytk::NormalizePathNoTrailingSlash(work.Path());
    userinit = work.File("system32\\userinit.exe") + ",";
    Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str())});
  }
  std::string present, gone, userinit;
};

TEST_F(ShippedBasesWin, CleanupAfterDeletionsRepairsWhatNamesAGoneFileAndKeepsTheRest) {
  const std::string notepad = std::string(kIfeo) + "\\notepad.exe", viewer = std::string(kIfeo) + "\\taskmgr.exe";
  const std::string appinit = work.File("present.dll") + " " + work.File("gone.dll");
  const std::string shell = "explorer.exe," + gone, cmd = gone + " \"%1\" %*";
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
      {3, 3, {Sz(kCR, "batfile\\shell\\open\\command", "", cmd.c_str())},
       {Sz(kCR, "batfile\\shell\\open\\command", "", "\"%1\" %*"), Sz(kCR, "exefile\\shell\\open\\command", "", "\"%1\" %*")}},
      {4, 2, {Sz(kLM, notepad.c_str(), "Debugger", gone.c_str()), Sz(kLM, viewer.c_str(), "Debugger", present.c_str())},
       {Gone(kLM, notepad.c_str(), "Debugger"), Sz(kLM, viewer.c_str(), "Debugger", present.c_str())}},
      {5, 2, {Sz(kLM, appinitKey, "AppInit_DLLs", appinit.c_str())}, {Sz(kLM, appinitKey, "AppInit_DLLs", presentDll.c_str())}},
      {6, 2, {Sz(kCU, kCmdProc, "AutoRun", gone.c_str())}, {Gone(kCU, kCmdProc, "AutoRun")}},
  };
  // What is there raises nothing.
  for (bool wide : {true, false}) {
    is64 = wide;
    EXPECT_EQ(Wizard("exc", 1, -1, false, -1), 0);
  }
  Plant({Sz(kLM, kWinlogon, "Shell", ("explorer.exe," + present).c_str()), Sz(kLM, appinitKey, "AppInit_DLLs", presentDll.c_str()),
         Sz(kLM, viewer.c_str(), "Debugger", present.c_str()), Sz(kCU, kCmdProc, "AutoRun", present.c_str())});
  EXPECT_EQ(Wizard("exc", 1, -1, false, -1), 0);

  for (const auto& c : cases) {
    SCOPED_TRACE("exc." + std::to_string(c.id) + " " + c.plant[0].key);
    ResetRegistry(CleanWindows());
    Plant({Sz(kLM, kWinlogon, "Userinit", userinit.c_str())});
    Plant(c.plant);
    const std::vector<std::string> planted = ScriptPlaces();
    EXPECT_EQ(Wizard("exc", c.level, -1, false, c.id), 1);
    // The clean-up after deletions' own run: every script, check and fix level 2, with backup.
    ytk::RunCleanupWizard(nullptr, nullptr);
    EXPECT_EQ(Items("WIZARD-EXC"), std::vector<std::string>{"<ITEM ID=\"" + std::to_string(c.id) + "\" Level=\"" +
                                                            std::to_string(c.level) + "\" Fixed=\"1\" />"});
    for (const RegVal& v : c.fixed) EXPECT_EQ(ValueMismatch(v), "");
    EXPECT_EQ(Wizard("exc", 1, -1, false, c.id), 0);
    ytk::TQBackupEngine engine;
    ASSERT_TRUE(LoadWizardBackup(engine, ytk::WizardBackupFileName("exc")));
    engine.Restore(ytk::WizardBackupID("exc", c.id), true);
    EXPECT_EQ(SnapshotDiff(planted, ScriptPlaces()), "");
    std::filesystem::remove(ytk::WizardBackupFileName("exc"));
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
