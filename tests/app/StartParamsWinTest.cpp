// Start-up parameters and profiles applied to the real main window: precedence of the keys,
// the scan-area keys and their SCANPATH answer, and the start-up stage's own profile.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "TestUtil.h"
#include "app/mainwindow/Unit1.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uLast.h"
#include "app/scan/uScanRun.h"
#include "app/startup/uStartup.h"
#include "core/registry/qRegistry.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "script/qUserScripting.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"

namespace ytk::app {
namespace {

std::string g_paramsDb;

// One window over the program's default database, a folder tree of its own under C:\ (never
// Z:, which is the whole Linux file system).
class StartParamsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::Application().ResetTerminated();
    if (g_paramsDb.empty()) {
      ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, g_paramsDb));
    }
    SetContainerSource([](ByteView* c) {
      *c = ByteView(g_paramsDb.data(), g_paramsDb.size());
      return true;
    });
    if (!GUIShared) GUIShared = new TGUIShared();
    base = "C:\\ytk-params-" + std::to_string(GetCurrentProcessId());
    for (const char* sub : {"", "\\a", "\\a\\one", "\\a\\two", "\\b", "\\My Dir"})
      CreateDirectoryA((base + sub).c_str(), nullptr);
    TMainStart start;
    start.Params = {"LANG=EN"};
    start.ExeName = dir.File("ytk.exe");
    start.LocaleLanguageId = "0409";
    main = std::make_unique<TMain>(start);
  }
  void TearDown() override {
    main.reset();
    forms::Application().ResetTerminated();
    for (const char* sub : {"\\My Dir", "\\b", "\\a\\two", "\\a\\one", "\\a", ""})
      RemoveDirectoryA((base + sub).c_str());
    RegistryExtraAccess = 0;
    StartOptions = TStartOptions();
  }
  void Apply(const std::vector<std::string>& items) {
    ApplyParamsToMain(*main, items, TApplyMode::WholeList, dir.Path());
  }
  ytktest::OwnRemovalSettings removal_;  // outlives the window, which writes it
  ytktest::TempDir dir;
  std::string base;
  std::unique_ptr<TMain> main;
};

TEST_F(StartParamsWindowTest, KeysReachTheControlsWithTheTablesPrecedence) {
  const int virusMode = main->cbModeVirus->ItemIndex(), level = main->tbEvLevel->Position();
  Apply({"AntiRootKitSystem=Y", "AntiRootKitSystemUser=N", "RootKitDetect=N", "AutoRepairLSP=Y", "CheckLSP=N",
         "EvLevel=4", "ModeVirus=3", "ModeSpy=2", "MaxArcSize=55", "IncludeFiles=*.exe", "MiniLog=Y"});
  EXPECT_TRUE(main->cbAntiRootKitSystemUser->Checked());
  EXPECT_TRUE(main->cbAntiRootKitSystemKernel->Checked());
  EXPECT_TRUE(main->cbCheckRootKit->Checked());
  EXPECT_FALSE(main->cbCheckLSP->Checked());
  EXPECT_FALSE(main->cbAutoRepairLSP->Checked());
  EXPECT_EQ(main->tbEvLevel->Position(), level);
  EXPECT_EQ(main->cbModeVirus->ItemIndex(), virusMode);
  EXPECT_EQ(main->cbModeSpy->ItemIndex(), 2);
  EXPECT_EQ(main->seMaxArcSize->Value(), 55);
  EXPECT_TRUE(main->cbIncludeFiles->Checked());
  EXPECT_EQ(main->edIncludeFiles->Text(), "*.exe");
  EXPECT_TRUE(main->ShortLog);
  // A settings text names one key: the short log stays on.
  ApplyParamString(*main, " ScanProcess=N ", dir.Path());
  EXPECT_FALSE(main->cbCheckProcess->Checked());
  EXPECT_TRUE(main->ShortLog);
  Apply({"X64R=N"});
  EXPECT_EQ(RegistryExtraAccess, 256u);
}

TEST_F(StartParamsWindowTest, ScanAreaKeysAndTheScanPathAnswer) {
  Apply({"SCAN=" + base + "\\a", "NOSCAN=" + base + "\\a\\two", "SCAN=" + base + "\\My Dir\\", "SCAN=C:\\no-such-folder-x",
         "SCANFILE=\"C:\\x.exe\"", "SCANFILE=c:\\X.EXE"});
  EXPECT_EQ(GetScanPathList(*main), base + "\\a\\one\\;" + base + "\\My Dir\\");
  EXPECT_EQ(main->ExtraScanFiles, std::vector<std::string>{"C:\\x.exe"});
  // Only fully checked folders become profile lines.
  std::vector<std::string> lines;
  SaveParams(*main, lines);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Scan=" + base + "\\a\\one\\");
  EXPECT_EQ(lines[1], "Scan=" + base + "\\My Dir\\");
  EXPECT_EQ(lines[2], "ScanProcess=Y");
  // A folder checked for itself only is not listed.
  TTreeNode* b = main->QShellTreeView->FindNodeByPath(base + "\\b");
  ASSERT_NE(b, nullptr);
  b->SetStateIndex(csThisFolderOnly);
  main->RecalcParentState(b->Parent());
  EXPECT_EQ(GetScanPathList(*main), base + "\\a\\one\\;" + base + "\\My Dir\\");
}

TEST_F(StartParamsWindowTest, ScanDelayAndOwnFolderScanReachTheScanRun) {
  Apply({"SleepScanTime=5", "ScanYTKFolders=Y"});
  EXPECT_EQ(main->ScanRun->ScanSleepMs, 5);
  EXPECT_EQ(SleepScanTime, 5) << "the engine's known-files check, quarantine copy and batch runs wait too";
  EXPECT_TRUE(main->ScanYTKFolders);
  // A settings text naming other keys leaves them as they are.
  ApplyParamString(*main, "ScanProcess=N", dir.Path());
  EXPECT_EQ(main->ScanRun->ScanSleepMs, 5);
  EXPECT_EQ(SleepScanTime, 5);
  EXPECT_TRUE(main->ScanYTKFolders);
  ApplyParamString(*main, "ScanYTKFolders=N", dir.Path());
  EXPECT_FALSE(main->ScanYTKFolders);
  ApplyParamString(*main, "SleepScanTime=0", dir.Path());
  EXPECT_EQ(main->ScanRun->ScanSleepMs, 0);
  EXPECT_EQ(SleepScanTime, 0);
}

TEST_F(StartParamsWindowTest, BackupSwitchReachesTheScriptObjectsBackupEngine) {
  TYtkUserScript* s = MainUserScript();
  ASSERT_NE(s, nullptr);
  TQBackupEngine* const before = s->BackupEngine;
  s->SetBackupEngine(nullptr);
  Apply({"BE=N"});  // no backup engine: nothing to switch, nothing breaks
  TQBackupEngine engine;
  s->SetBackupEngine(&engine);
  ApplyParamString(*main, "BE=N", dir.Path());
  EXPECT_FALSE(engine.Enabled);
  // A settings text that does not name the key leaves recording as it is.
  ApplyParamString(*main, "ScanProcess=N", dir.Path());
  EXPECT_FALSE(engine.Enabled);
  ApplyParamString(*main, "BE=Y", dir.Path());
  EXPECT_TRUE(engine.Enabled);
  s->SetBackupEngine(before);
}

TEST_F(StartParamsWindowTest, StartupStageCommandLineBeatsTheOwnProfile) {
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("ytk.prf"), "SCAN=" + base + "\\a\r\nScanProcess=N\r\nCheckLSP=N\r\n"));
  const TStartupResult r = RunStartupStage(
      *main, {"SCAN=" + base + "\\b", "ScanProcess=", base + "\\My Dir", "RUN=Y", "C:\\no-such-thing-x"}, dir.File("ytk.exe"));
  EXPECT_FALSE(r.NewDesktop);
  EXPECT_TRUE(r.RunScan);
  EXPECT_FALSE(r.RunAppendedScript);
  // Every scan area counts, the profile's too; the path that is not there fails the run (its
  // scan, when one comes).
  EXPECT_EQ(GetScanPathList(*main), base + "\\");  // a, b and My Dir are all of its folders
  EXPECT_EQ(main->ScanRun->MissingTargets, 1);
  EXPECT_EQ(main->CurrentExitCode(), kExitScanFailed);
  EXPECT_TRUE(main->cbCheckProcess->Checked());  // the empty value removed the profile's N
  EXPECT_FALSE(main->cbCheckLSP->Checked());
}

TEST(NewDesktop, EveryItemArrivesWhole) {
  const std::string line = NewDesktopCommandLine("C:\\ytk\\ytk.exe", {"SCRIPT=C:\\My Scripts\\a.pas", "RUN=Y", "SCAN=C:\\My Dir\\"});
  EXPECT_EQ(line, "\"C:\\ytk\\ytk.exe\" \"SCRIPT=C:\\My Scripts\\a.pas\" RUN=Y \"SCAN=C:\\My Dir\\\"");
  EXPECT_EQ(SplitCommandLine(line),
            (std::vector<std::string>{"C:\\ytk\\ytk.exe", "SCRIPT=C:\\My Scripts\\a.pas", "RUN=Y", "SCAN=C:\\My Dir\\"}));
}

}  // namespace
}  // namespace ytk::app
