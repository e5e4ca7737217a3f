// The host commands, the settings texts, the start-up script timers and the watchdog against
// the real main window and the script object it makes at start.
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
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "script/qUserScripting.h"

namespace ytk::app {
namespace {

using forms::Application;

std::string g_hostDb;

class HostCommandsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms::SetNoPersonMode(true);
    forms::ClearAnswers();
    Application().ResetTerminated();
    if (g_hostDb.empty()) {
      ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, g_hostDb));
    }
    SetContainerSource([](ByteView* c) {
      *c = ByteView(g_hostDb.data(), g_hostDb.size());
      return true;
    });
    if (!GUIShared) GUIShared = new TGUIShared();
    base = "C:\\ytk-host-" + std::to_string(GetCurrentProcessId());
    for (const char* sub : {"", "\\a", "\\b", "\\c"}) CreateDirectoryA((base + sub).c_str(), nullptr);
    TMainStart start;
    start.Params = {"LANG=EN"};
    start.ExeName = dir.File("ytk.exe");
    start.LocaleLanguageId = "0409";
    main = std::make_unique<TMain>(start);
    SetWindowPos(main->Handle(), nullptr, -4000, -4000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    main->Show();
    Application().ProcessMessages();
    main->EndProcess = [this](int code) { ended.push_back(code); };
    // A scan started here runs only its (empty) file stage.
    for (forms::TCheckBox* b : {main->cbCheckRootKit, main->cbCheckProcess, main->cbCheckLSP, main->cbKeyloggerSearch,
                                main->cbEvSysCheck, main->cbEvSysIPU})
      b->SetChecked(false);
    main->UpdateControls();
  }
  void TearDown() override {
    main.reset();
    forms::ClearAnswers();
    Application().ResetTerminated();
    for (const char* sub : {"\\c", "\\b", "\\a", ""}) RemoveDirectoryA((base + sub).c_str());
    StartOptions = TStartOptions();
  }
  bool Send(int kind, const std::string& command, const std::string& param = std::string()) {
    answer = THostValue();
    return main->ExecMainCommand(nullptr, kind, command, param, answer);
  }
  // The raw lines from now on (the log view gets none then).
  void CaptureLog() {
    Ctx().Logger->SetOnLog([this](const std::string& text, int32_t) { log.push_back(text); });
  }
  bool Logged(const std::string& prefix) const {
    for (const auto& l : log)
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  ytktest::OwnRemovalSettings removal_;  // outlives the window, which writes it
  ytktest::TempDir dir;
  std::string base;
  std::unique_ptr<TMain> main;
  THostValue answer;
  std::vector<int> ended;
  std::vector<std::string> log;
};

TEST_F(HostCommandsWindowTest, StartUpGivesTheScriptObjectTheWindowsHandlersAndItsQuarantineFolder) {
  TYtkUserScript* s = MainUserScript();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(static_cast<bool>(s->CommandHandler));
  EXPECT_TRUE(static_cast<bool>(s->SetupHandler));
  EXPECT_EQ(s->QuarantineFolder.rfind(dir.Path() + "Quarantine\\", 0), 0u) << s->QuarantineFolder;
  EXPECT_EQ(s->QuarantineFolder.size(), (dir.Path() + "Quarantine\\2026-01-01\\").size()) << s->QuarantineFolder;
  // The window's end takes them back: the object outlives it.
  main.reset();
  EXPECT_FALSE(static_cast<bool>(s->CommandHandler));
  EXPECT_FALSE(static_cast<bool>(s->SetupHandler));
}

TEST_F(HostCommandsWindowTest, QueriesAnswerOnlyAsQueries) {
  main->ThreatsFound = 2;
  main->SuspiciousFound = 5;
  SetTreePath(*main, base + "\\a", true);
  SetTreePath(*main, base + "\\c", true);
  TTreeNode* b = main->QShellTreeView->FindNodeByPath(base + "\\b");
  ASSERT_NE(b, nullptr);
  b->SetStateIndex(csThisFolderOnly);
  main->RecalcParentState(b->Parent());

  struct Row {
    int kind;
    const char* command;
    bool ok;
    THostValue value;
  } const rows[] = {
      {0, " main-vircount ", true, int64_t{2}},
      {0, "MAIN-PODVIRCOUNT", true, int64_t{5}},
      {0, "ScanPath", true, base + "\\a\\;" + base + "\\c\\"},
      {1, "MAIN-VIRCOUNT", false, THostValue()},
      {2, "MAIN-ENABLE", false, THostValue()},
      {0, "MAIN-ENABLE", false, THostValue()},
      {1, "MAIN-NO-SUCH", false, THostValue()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + " kind " + std::to_string(r.kind));
    EXPECT_EQ(Send(r.kind, r.command), r.ok);
    EXPECT_EQ(answer, r.value);
  }
}

TEST_F(HostCommandsWindowTest, ActionsReachTheWindow) {
  // The status panel shows the text translated; an empty text empties it.
  EXPECT_TRUE(Send(1, "MAIN-STATUSBAR", "$YTK0063"));
  EXPECT_EQ(main->StatusBar->PanelText(0), TranslateStr("$YTK0063"));
  EXPECT_NE(main->StatusBar->PanelText(0), "$YTK0063");
  EXPECT_TRUE(Send(1, "main-statusbar", ""));
  EXPECT_EQ(main->StatusBar->PanelText(0), "");

  EXPECT_TRUE(Send(1, "MAIN-LOCKINTERFACE"));
  EXPECT_FALSE(IsWindowEnabled(main->Handle()));
  EXPECT_TRUE(Send(1, "MAIN-UNLOCKINTERFACE"));
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_TRUE(Send(1, "MAIN-LOCKINTERFACE"));
  EXPECT_TRUE(Send(1, "MAIN-ENABLE"));
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));

  // The progress commands act and answer false.
  EXPECT_FALSE(Send(1, "MAIN-PROGRESS-MAX", "80"));
  EXPECT_EQ(main->pbScanProgress->Max(), 80);
  EXPECT_FALSE(Send(1, "MAIN-PROGRESS-POS", "40"));
  EXPECT_EQ(main->pbScanProgress->Position(), 40);
  EXPECT_FALSE(Send(1, "MAIN-PROGRESS-POS", "abc"));
  EXPECT_EQ(main->pbScanProgress->Position(), 0);

  EXPECT_TRUE(Send(1, "MAIN-SETWATCHDOG", "60"));
  EXPECT_TRUE(main->tWatchDog->Enabled());
  EXPECT_EQ(main->tWatchDog->Interval(), 60000u);
  EXPECT_TRUE(Send(1, "MAIN-SETWATCHDOG", "soon"));
  EXPECT_EQ(main->tWatchDog->Interval(), 100000000u);
  EXPECT_TRUE(Send(1, "MAIN-DISABLEWATCHDOG"));
  EXPECT_FALSE(main->tWatchDog->Enabled());

  // The settings follow the boxes only when asked to.
  main->cbDeleteVirus->SetChecked(true);
  EXPECT_FALSE(main->cbModeVirus->Enabled());
  EXPECT_TRUE(Send(1, "MAIN-REFRESHINTERFACE"));
  EXPECT_TRUE(main->cbModeVirus->Enabled());

  // The log: saved as its lines, a file that cannot be written answers false, cleared.
  main->LogMemo->Clear();
  AddToLog("first line", 1);
  AddToLog("second line", 2);
  EXPECT_TRUE(Send(1, "MAIN-SAVELOG", dir.File("log.txt")));
  std::string saved;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("log.txt"), saved));
  EXPECT_EQ(saved, "first line\r\nsecond line\r\n");
  EXPECT_FALSE(Send(1, "MAIN-SAVELOG", dir.File("no-such-folder\\log.txt")));
  EXPECT_FALSE(Send(1, "MAIN-SAVELOG", ""));
  EXPECT_TRUE(Send(1, "MAIN-CLEARLOG"));
  EXPECT_EQ(main->LogMemo->LineCount(), 0);

  // The process's end with the run's code: suspicious only, then a threat, then a run that could
  // not start.
  main->SuspiciousFound = 5;
  EXPECT_TRUE(Send(1, "MAIN-TERMINATE"));
  main->ThreatsFound = 1;
  EXPECT_TRUE(Send(1, "MAIN-TERMINATE"));
  main->ThreatsFound = main->SuspiciousFound = 0;
  main->ScanFailed = true;
  EXPECT_TRUE(Send(1, "MAIN-TERMINATE"));
  EXPECT_EQ(ended, (std::vector<int>{2, 1, 3}));
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(HostCommandsWindowTest, StartRunsTheWholeScanEvenWhileTheButtonIsHiddenButNotDuringARun) {
  CaptureLog();
  // As while a start-up script runs, with the window locked.
  main->mbStart->SetVisible(false);
  EXPECT_TRUE(Send(1, "MAIN-LOCKINTERFACE"));
  EXPECT_TRUE(Send(1, "MAIN-START"));
  EXPECT_NE(main->ScanStartTick, 0u);
  EXPECT_TRUE(Logged("$YTK0962 "));  // the run's end, before the command returned
  EXPECT_FALSE(main->ScanRunning);

  // A run in progress leaves its button disabled: the command does nothing.
  log.clear();
  main->ScanStartTick = 0;
  main->mbStart->SetEnabled(false);
  EXPECT_TRUE(Send(1, "MAIN-START"));
  EXPECT_EQ(main->ScanStartTick, 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(HostCommandsWindowTest, ScriptTimersRunTheStartUpScriptWithTheirHandlers) {
  CaptureLog();
  main->ScriptToRun =
      "begin\n"
      "  SetupYTK('ScanProcess=Y');\n"
      "  LockInterface;\n"
      "  RunScan;\n"
      "  SetStatusBarText('$YTK0063');\n"
      "end.";
  main->cbCheckProcess->SetChecked(false);
  // The SCRIPT file's timer gives the window's handlers again (a recorder installed meanwhile
  // is replaced) ...
  std::vector<std::string> recorded;
  MainUserScript()->SetCommandHandler([&](void*, int32_t, const std::string& command, const std::string&,
                                          THostValue&) {
    recorded.push_back(command);
    return true;
  });
  main->tRunScript->SetEnabled(true);
  main->RunScriptTimer(false);
  EXPECT_FALSE(main->tRunScript->Enabled());
  EXPECT_TRUE(recorded.empty());
  EXPECT_TRUE(main->cbCheckProcess->Checked());  // through the settings handler
  EXPECT_TRUE(Logged("$YTK0962 "));              // RunScan ran the scan inside the script
  EXPECT_EQ(main->StatusBar->PanelText(0), TranslateStr("$YTK0063"));
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));  // the end of the run sent MAIN-ENABLE
  EXPECT_TRUE(Logged("$YTK0184 "));
  EXPECT_TRUE(main->mbStart->Visible());
  EXPECT_TRUE(main->mbStop->Visible());
  EXPECT_FALSE(main->mbStopScript->Visible());

  // ... the appended script's timer keeps the handlers it finds.
  MainUserScript()->SetCommandHandler([&](void*, int32_t, const std::string& command, const std::string&,
                                          THostValue&) {
    recorded.push_back(command);
    return true;
  });
  main->ScriptToRun = "begin SetStatusBarText('appended'); end.";
  main->tRunScriptI->SetEnabled(true);
  log.clear();
  main->RunScriptTimer(true);
  EXPECT_FALSE(main->tRunScriptI->Enabled());
  EXPECT_EQ(recorded, (std::vector<std::string>{"MAIN-STATUSBAR", "MAIN-ENABLE"}));
  EXPECT_TRUE(Logged("$YTK0184 "));  // its end is logged as the SCRIPT file's is
  EXPECT_TRUE(main->mbStart->Visible());
}

TEST_F(HostCommandsWindowTest, ScriptStopButtonEndsAStartUpScript) {
  // Every call of a general function (IsNT here) pumps the window's messages and looks at the
  // stop request.
  main->ScriptToRun = "begin while IsNT do SleepMS(20); end.";
  // While the script runs, its Stop button stands in for Start and Stop; a click ends it.
  bool startShown = true, stopScriptShown = false, fallback = false;
  int fires = 0;
  forms::TTimer clicker(nullptr, "tmClickStopScript", 100);
  clicker.OnTimer = [&](forms::TTimer&) {
    if (++fires == 1) {
      startShown = main->mbStart->Visible();
      stopScriptShown = main->mbStopScript->Visible();
    }
    if (fires > 100) {  // a hang guard, should the button not work
      fallback = true;
      MainUserScript()->RequestAbort();
    }
    main->mbStopScript->Click();
  };
  clicker.SetEnabled(true);
  main->RunScriptTimer(false);
  clicker.SetEnabled(false);
  EXPECT_FALSE(fallback);
  EXPECT_FALSE(startShown);
  EXPECT_TRUE(stopScriptShown);
  EXPECT_TRUE(main->mbStart->Visible());
  EXPECT_FALSE(main->mbStopScript->Visible());
  EXPECT_FALSE(MainUserScript()->Running);
}

TEST_F(HostCommandsWindowTest, WatchdogEndsTheProcessWithTheRunsCode) {
  main->ThreatsFound = 1;
  ASSERT_TRUE(Send(1, "MAIN-SETWATCHDOG", "1"));
  for (int i = 0; i < 1000 && ended.empty(); ++i) {  // a hang guard, not a timing check
    Application().ProcessMessages();
    Sleep(10);
  }
  EXPECT_EQ(ended, (std::vector<int>{1}));
  EXPECT_FALSE(main->tWatchDog->Enabled());
  EXPECT_FALSE(main->RxTrayIcon->Visible());
}

TEST_F(HostCommandsWindowTest, RunParameterArmsTheScanStartTimer) {
  CaptureLog();
  const TStartupResult r = RunStartupStage(*main, {"RUN=Y"}, dir.File("ytk.exe"));
  EXPECT_TRUE(r.RunScan);
  EXPECT_TRUE(main->tRunScan->Enabled());
  EXPECT_FALSE(main->tRunScript->Enabled());
  for (int i = 0; i < 1000 && main->ScanStartTick == 0; ++i) {  // a hang guard
    Application().ProcessMessages();
    Sleep(10);
  }
  EXPECT_NE(main->ScanStartTick, 0u);
  EXPECT_TRUE(Logged("$YTK0962 "));
  EXPECT_FALSE(main->tRunScan->Enabled());  // once per arming
}

}  // namespace
}  // namespace ytk::app
