// The repair wizard's backup file on the real file system and registry, and the scripts'
// reports of suspicious files.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ScriptRunFixtures.h"
#include "common/RemovalSettingsTestUtil.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/rules/qScriptRuns.h"

namespace ytk {
namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WizardBackup : public ScriptRuns {
 protected:
  WizardBackup() {
    removal_.WorkFolderRoot = work_.Path();
    backupFile = work_.Path() + "Backup\\tsw.zbk";
    onFix = [this](TQBackupEngine* e) {
      ASSERT_NE(e, nullptr);
      e->BackupMissingKey("HKEY_CURRENT_USER", "Software\\YtkWizardTest\\k" + std::to_string(++fixes));
    };
  }
  size_t RecordsInFile() {
    TQBackupEngine e;
    EXPECT_TRUE(LoadBackupFile(e, backupFile));
    return e.Records().size();
  }
  std::string backupFile;
  int fixes = 0;
  ytktest::TempDir work_;
  ytktest::OwnRemovalSettings removal_;
};

TEST_F(WizardBackup, RepairsAppendToTheFileAndNoRepairLeavesItAlone) {
  InstallWizard({{1, "fixme", "L=2;"}, {2, "clean", "L=0;"}});
  EXPECT_EQ(ExecuteWizard("tsw", 2, -1, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(GetFileAttributesA(backupFile.c_str()), INVALID_FILE_ATTRIBUTES);  // nothing repaired: no file

  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(RecordsInFile(), 1u);
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(RecordsInFile(), 2u);  // loaded, added to, saved

  const std::string before = ReadAll(backupFile);
  EXPECT_EQ(ExecuteWizard("tsw", 2, -1, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(ReadAll(backupFile), before);

  // The records undo what the repairs did.
  TQBackupEngine e;
  ASSERT_TRUE(LoadBackupFile(e, backupFile));
  EXPECT_EQ(e.Records()[1].KeyPath, "Software\\YtkWizardTest\\k2");
}

TEST_F(WizardBackup, StopAfterARepairStillWritesTheBackup) {
  InstallWizard({{1, "fixme", "L=2; STOP"}, {2, "next", "L=2;"}});
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(fixes, 1);
  EXPECT_EQ(RecordsInFile(), 1u);
}

// A repair whose Fix found its change not made may still have changed part of it: what it
// recorded stays undoable.
TEST_F(WizardBackup, ARepairThatDidNotTakeStillKeepsWhatItRecorded) {
  InstallWizard({{1, "partly", "L=2; UNCHANGED"}});
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(fixes, 1);
  EXPECT_EQ(RecordsInFile(), 1u);
}

TEST_F(WizardBackup, UnreadableBackupIsKeptAside) {
  InstallWizard({{1, "fixme", "L=2;"}});
  CreateDirectoryA((removal_.WorkFolderRoot + "Backup").c_str(), nullptr);
  { std::ofstream(backupFile, std::ios::binary) << "not a backup stream"; }
  EXPECT_EQ(ExecuteWizard("..\\..\\tsw", 2, 2, nullptr, nullptr, true, -1), 1);
  EXPECT_EQ(ReadAll(backupFile + ".bad"), "not a backup stream");
  EXPECT_EQ(RecordsInFile(), 1u);
}

// Every fixing run passes one gate: where its backup file cannot be written (here a file stands
// where the backup folder has to be) nothing is repaired and each run says so in one line. The
// batch runs only find; the wizard and the clean-up after deletions still run their Fixes, with
// no backup to record into and under a registry that refuses every change, so that a line only
// offered for the report's script is offered (and said to be), while a repair is neither made
// nor claimed.
TEST_F(WizardBackup, NoRunRepairsWithoutAWritableBackup) {
  ASSERT_TRUE(ytktest::WriteFileBytes(work_.Path() + "Backup", "x"));
  onFix = [this](TQBackupEngine* e) {
    EXPECT_EQ(e, nullptr);
    ++fixes;
  };
  Install({{"tsw.ytk", WizardBaseFile({{1, "fixme", "L=2;"}, {2, "offer", "L=3; F=2;"}})},
           {"exc.ytk", WizardBaseFile({{1, "clean", "L=2;"}})},
           {"syscheck.ytk", SysChkBaseFile({{"one", "ok"}})},
           {"sysipu.ytk", SysChkBaseFile({{"v", "ok"}})}});
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, true, -1), 2);
  EXPECT_EQ(Items(),
            (std::vector<std::string>{" <WIZARD-TSW>", "  <ITEM ID=\"1\" Level=\"2\" Fixed=\"0\" />",
                                      "  <ITEM ID=\"2\" Level=\"3\" Fixed=\"0\" Offered=\"1\" />", " </WIZARD-TSW>"}));
  RunCleanupWizard({"C:\\gone.exe"}, nullptr, nullptr);
  ExecuteSysChkEV(nullptr, true);
  ExecuteSysChkIPU(nullptr, true);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"fixme:CHECK", "fixme:FIX", "offer:CHECK", "offer:FIX", "clean:CHECK",
                                                  "clean:FIX", "one:", "v:"}));
  EXPECT_EQ(fixes, 3);
  std::vector<std::string> gate, repairLines;
  for (const auto& [text, level] : logs) {
    if (text.rfind("$YTK5509 ", 0) == 0 && level == kLogError) gate.push_back(text);
    if (text.rfind(" >>> ", 0) == 0) repairLines.push_back(text);
  }
  EXPECT_EQ(gate, (std::vector<std::string>{"$YTK5509 " + WizardBackupFileName("tsw"), "$YTK5509 " + WizardBackupFileName("exc"),
                                            "$YTK5509 " + WizardBackupFileName("syscheck"),
                                            "$YTK5509 " + WizardBackupFileName("sysipu")}));
  EXPECT_EQ(repairLines, std::vector<std::string>{" >>> offer - $YTK7501"});
  for (const std::string& item : Items())
    EXPECT_EQ(item.find("Fixed=\"1\""), std::string::npos) << item;
}

TEST_F(WizardBackup, FixingBatchRunsFileEachScriptsChangesUnderItsNumber) {
  // Each repair records one missing key through the engine the run gave its script.
  InstallSysChk("syscheck.ytk", {{"one", "ok"}, {"two", "ok"}});
  ExecuteSysChkEV(nullptr, false);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"one:", "two:"}));
  EXPECT_EQ(fixes, 0);  // without fixing no script repairs

  played.clear();
  ExecuteSysChkEV(nullptr, true);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"one:FIX", "two:FIX"}));
  const std::string file = work_.Path() + "Backup\\syscheck.zbk";
  TQBackupEngine e;
  ASSERT_TRUE(LoadBackupFile(e, file));
  ASSERT_EQ(e.Records().size(), 2u);
  EXPECT_TRUE(e.HasBackupID("SYSCHECK.1"));
  EXPECT_TRUE(e.HasBackupID("SYSCHECK.2"));

  // A later run adds to the file; the vulnerability base has its own.
  ExecuteSysChkEV(nullptr, true);
  ASSERT_TRUE(LoadBackupFile(e, file));
  EXPECT_EQ(e.Records().size(), 4u);
  InstallSysChk("sysipu.ytk", {{"v", "ok"}});
  ExecuteSysChkIPU(nullptr, true);
  ASSERT_TRUE(LoadBackupFile(e, work_.Path() + "Backup\\sysipu.zbk"));
  ASSERT_EQ(e.Records().size(), 1u);
  EXPECT_TRUE(e.HasBackupID("SYSIPU.1"));
}

TEST_F(WizardBackup, FixingBatchRunThatRecordsNothingWritesNoFile) {
  onFix = nullptr;
  InstallSysChk("syscheck.ytk", {{"one", "ok"}});
  ExecuteSysChkEV(nullptr, true);
  EXPECT_EQ(GetFileAttributesA((work_.Path() + "Backup\\syscheck.zbk").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ScriptRuns, AddEvAlarmByNameReportsExistingFilesOnly) {
  ytktest::TempDir dir;
  const std::string file = dir.File("Evil.dll");
  { std::ofstream(file, std::ios::binary) << "MZ"; }
  if (!Ctx().VirFileList) Ctx().VirFileList = std::make_unique<TVirFileList>();
  TVirFileList* prev = Ctx().VirFileList.get();
  const int32_t before = prev->Count();
  struct Case {
    std::string list, remark;
  } cases[] = {{"", ""}, {"a.exe, evil.DLL", " ($YTK0194)"}, {"x.sys,ev*.dll", " ($YTK0194)"}, {"other.dll", ""}};
  for (const Case& c : cases) {
    logs.clear();
    EXPECT_TRUE(AddEvAlarmByName(file, "Trojan.X", c.list)) << c.list;
    ASSERT_EQ(logs.size(), 1u) << c.list;
    EXPECT_EQ(logs[0].first, ">>> " + file + " $YTK1155 Trojan.X" + c.remark) << c.list;
  }
  EXPECT_EQ(prev->Count(), before + 1);  // one entry per file
  EXPECT_EQ(prev->Items.back().Kind, 3);
  logs.clear();
  EXPECT_FALSE(AddEvAlarmByName(dir.File("missing.dll"), "Trojan.X", ""));
  EXPECT_FALSE(AddEvAlarmByName("", "Trojan.X", ""));
  EXPECT_FALSE(AddEvAlarmByCLSID("{00000000-1111-2222-3333-444444444444}", "Trojan.X", ""));
  EXPECT_TRUE(logs.empty());
}

}  // namespace
}  // namespace ytk
