// The script host's side of the main window: the host commands over the real window, the
// settings texts, the one-shot timers that start the scan or run a start-up script, the
// watchdog, and the process's own quick end.
#include <windows.h>

#include <exception>
#include <string>

#include "app/mainwindow/Unit1.h"
#include "app/scan/uScanRules.h"
#include "app/mainwindow/uHostCommands.h"
#include "app/scan/uLast.h"
#include "app/scan/uScanRun.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qWorkFile.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "script/qUserScripting.h"

namespace ytk::app {

using forms::Application;
using forms::TTimer;

namespace {

// The host commands' view of the window.
class TMainWindowCommands : public TMainCommandTarget {
 public:
  explicit TMainWindowCommands(TMain& m) : m_(m) {}
  std::string ScanPathList() override { return GetScanPathList(m_); }
  int32_t ThreatCount() override { return m_.ThreatsFound; }
  int32_t SuspiciousCount() override { return m_.SuspiciousFound; }
  void EnableWindow(bool on) override { m_.SetEnabled(on); }
  void StartScan() override { m_.StartScanNow(); }
  bool SaveLog(const std::string& fileName) override {
    try {
      std::string text = m_.LogMemo->Text();
      if (!text.empty()) text += "\r\n";
      return !fileName.empty() && WriteFileReplacing(fileName, text);
    } catch (const std::exception&) {
      return false;
    }
  }
  void ClearLog() override { m_.ClearLogView(); }
  void SetWatchdog(int64_t milliseconds) override {
    m_.tWatchDog->SetEnabled(false);
    m_.tWatchDog->SetInterval(static_cast<unsigned>(milliseconds));
    m_.tWatchDog->SetEnabled(true);
  }
  void DisableWatchdog() override { m_.tWatchDog->SetEnabled(false); }
  void SetStatusText(const std::string& text) override {
    m_.StatusBar->SetPanelText(0, text.empty() ? std::string() : TranslateStr(text));
  }
  void RefreshInterface() override { m_.UpdateControls(); }
  void Terminate() override { m_.TerminateNow(); }
  void SetProgressPosition(int32_t v) override { m_.pbScanProgress->SetPosition(v); }
  void SetProgressMax(int32_t v) override { m_.pbScanProgress->SetRange(0, v); }

 private:
  TMain& m_;
};

}  // namespace

void TMain::CreateScriptControls() {
  mbStopScript = new forms::TButton(this, "mbStopScript", "$YTK0795");
  mbStopScript->SetBounds(216, 432, 108, 25);
  mbStopScript->SetVisible(false);
  // The running script ends at its next library call; a scan it started stops too.
  mbStopScript->OnClick = [](forms::TControl&) {
    if (TYtkUserScript* s = MainUserScript()) s->RequestAbort();
    Ctx().StopFlag = 1;
  };
  tRunScan = new TTimer(this, "tRunScan", 1000);
  tRunScan->OnTimer = [this](TTimer&) { RunScanTimer(); };
  tRunScript = new TTimer(this, "tRunScript", 300);
  tRunScript->OnTimer = [this](TTimer&) { RunScriptTimer(false); };
  tRunScriptI = new TTimer(this, "tRunScriptI", 300);
  tRunScriptI->OnTimer = [this](TTimer&) { RunScriptTimer(true); };
  tWatchDog = new TTimer(this, "tWatchDog", 100000000);
  tWatchDog->OnTimer = [this](TTimer&) { WatchDogTimer(); };
  EndProcess = [](int code) { ExitProcess(static_cast<UINT>(code)); };
}

bool TMain::ExecMainCommand(void*, int32_t kind, const std::string& command, const std::string& param,
                            THostValue& result) {
  TMainWindowCommands target(*this);
  TCommandValue value;
  const bool ok = app::ExecMainCommand(target, kind, command, param, value);
  if (const auto* text = std::get_if<std::string>(&value))
    result = *text;
  else if (const auto* number = std::get_if<int32_t>(&value))
    result = static_cast<int64_t>(*number);
  return ok;
}

void TMain::OnSetupText(const std::string& text) {
  ApplyParamString(*this, text, ProgramDir);
  Application().ProcessMessages();
}

void TMain::InstallScriptHandlers() {
  TYtkUserScript* s = MainUserScript();
  if (!s) return;
  s->SetCommandHandler([this](void* sender, int32_t kind, const std::string& command, const std::string& param,
                              THostValue& result) { return ExecMainCommand(sender, kind, command, param, result); });
  s->SetSetupHandler([this](const std::string& text) { OnSetupText(text); });
}

void TMain::StartScanNow() {
  // The button's own click needs it shown; a script or the timer starts the run also while
  // the window is hidden, locked or shows the script's Stop button instead.
  if (mbStart->Enabled() && mbStart->OnClick) mbStart->OnClick(*mbStart);
}

void TMain::RepaintNow() { RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

void TMain::RunScanTimer() {
  tRunScan->SetEnabled(false);
  Application().ProcessMessages();
  RepaintNow();
  Application().ProcessMessages();
  StartScanNow();
  // A start-up script still to come or running ends the program itself (or its end does).
  const TYtkUserScript* s = MainUserScript();
  if (EndWhenJobDone && !tRunScript->Enabled() && !tRunScriptI->Enabled() && !(s && s->Running)) {
    AddToLog("$YTK6009", kLogInfo);
    Application().Terminate();
  }
}

void TMain::RunScriptTimer(bool appended) {
  TTimer* timer = appended ? tRunScriptI : tRunScript;
  bool endProgram = false;
  timer->SetEnabled(false);
  for (int i = 0; i < 20; ++i) Application().ProcessMessages();
  mbStart->SetVisible(false);
  mbStop->SetVisible(false);
  mbStopScript->SetVisible(true);
  Application().ProcessMessages();
  RepaintNow();
  Application().ProcessMessages();
  if (TYtkUserScript* s = MainUserScript()) {
    // The SCRIPT file's run hands the handlers over again; the appended script keeps those of
    // start-up.
    if (appended)
      RepaintNow();
    else
      InstallScriptHandlers();
    bool ran = false;
    try {
      ran = s->ExecuteScriptText("", ScriptToRun, false, "");
    } catch (const std::exception& e) {
      AddToLog(std::string("$YTK0681: ") + e.what(), kLogError);
    } catch (...) {
      AddToLog("$YTK0681: unknown error", kLogError);
    }
    AddToLog("$YTK0184 ", kLogInfo);
    // Nobody waits for a start-up script that did not compile or broke off: the program
    // ends with the run's code (3 unless a threat was found). One the user stopped is his.
    if (!ran && !s->LastRunStopped) {
      AddToLog("$YTK6007", kLogError);
      StartFailed = true;
      endProgram = true;
    } else if (EndWhenJobDone) {
      AddToLog("$YTK6009", kLogInfo);
      endProgram = true;
    }
  }
  mbStopScript->SetVisible(false);
  mbStart->SetVisible(true);
  mbStop->SetVisible(true);
  if (!appended) {
    RepaintNow();
    Application().ProcessMessages();
    timer->SetEnabled(false);
  }
  if (endProgram) Application().Terminate();
}

int TMain::CurrentExitCode() const {
  // A place named for a scan that never ran was not checked either.
  const bool missing = ScanRun && ScanRun->MissingTargets > 0;
  return ScanExitCode(ThreatsFound, SuspiciousFound, ScanFailed || StartFailed || UpdateFailed || missing,
                      ScanUnfinished);
}

void TMain::WatchDogTimer() {
  tWatchDog->SetEnabled(false);
  // A scan or a script still at work when the watchdog fires did not finish its job.
  const TYtkUserScript* s = MainUserScript();
  const bool unfinished = ScanRunning || (s && s->Running);
  if (unfinished) ScanUnfinished = true;
  // The summary of a scan it cuts short never comes: the counts so far go with this line.
  AddToLog(std::string(unfinished ? "$YTK6018" : "$YTK6017") + ". " +
               StatusCountersLine(FilesChecked, ThreatsFound, SuspiciousFound),
           unfinished ? kLogError : kLogInfo);
  RxTrayIcon->SetVisible(false);
  for (int i = 0; i < 3; ++i) Application().Terminate();
  Sleep(100);
  EndProcessNow(CurrentExitCode());
}

void TMain::TerminateNow() {
  Application().Terminate();
  Application().Terminate();
  Sleep(50);
  Application().Terminate();
  Application().Terminate();
  Sleep(50);
  EndProcessNow(CurrentExitCode());
}

void TMain::EndProcessNow(int code) {
  // What must not outlive the process although the window's own end does not run: the tray
  // icon, the main driver, the self-guard's hold on the process. The spool file is written
  // line by line and needs nothing.
  RxTrayIcon->SetVisible(false);
  if (TYTKDriver* d = Ctx().Driver) {
    d->Unload();
    d->Uninstall();
  }
  UnprotectOwnProcess();
  // No static object goes on this way out: the run's empty work folder would stay behind.
  RemoveWorkFolder();
  if (EndProcess) EndProcess(code);
}

}  // namespace ytk::app
