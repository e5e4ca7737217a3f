// The main window as the scan run and the start-up stage reach it: the scan area and the
// settings, the run's buttons, progress and counters, the start-up timers. TMain (Unit1) makes
// the controls and does the rest, so neither the run nor the stage includes the window's header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/qTreeViews.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/LogView.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

// On: the program shows no title and its close box does nothing (start-up key "AM").
inline bool AnonymousMode = false;
// On when ordinary users can change the program folder (set at start-up): its base folder,
// profile, language settings and update settings are then not used.
inline bool ProgramFolderOpen = false;

class TScanRun;

class TMainWindow : public forms::TForm {
 public:
  // Brings the enabled state of the settings and of the guard and driver menus in line with
  // the settings and the drivers.
  virtual void UpdateControls() = 0;
  // The scan run behind the Start, Pause and Stop buttons.
  virtual TScanRun& Scan() = 0;
  // 0..3: 3 minus the slider position.
  int HeuristicLevel() const { return 3 - tbEvLevel->Position(); }
  // The node's state from its loaded children, then its parent's, up to the root.
  void RecalcParentState(TTreeNode* node) { RecalcParentStates(node, true); }

  // Counters of the run; ScanFailed when it could not run (decides exit code 3).
  int32_t FilesChecked = 0, ThreatsFound = 0, SuspiciousFound = 0;
  bool ScanFailed = false;
  // Kept across runs: start-up or a settings text named something that cannot be checked (a
  // scan area or file that is not there), or the start-up script could not be read or run.
  bool StartFailed = false;
  // A script's database update failed (kept across runs, like StartFailed): exit code 3.
  bool UpdateFailed = false;
  // The last run was ended before it finished (Stop, the watchdog): exit code 4.
  bool ScanUnfinished = false;
  // Nobody can close the window (HiddenMode 2 or 3): the program ends when its job is done.
  bool EndWhenJobDone = false;
  bool ScanRunning = false;
  // Read once at start: the rights do not change while the program runs.
  bool RunsAsAdmin = true;
  uint32_t ScanStartTick = 0;
  bool ExtractArchiveItems = false;
  bool ShortLog = false;

  std::vector<std::string> IncludeMasks, ExcludeMasks, ExtraScanFiles;
  // On: the program's own folder is scanned too (start-up setting).
  bool ScanYTKFolders = false;
  std::string ProgramDir;  // the program's folder with its trailing "\"
  // Where "UNPACKED\" lies: the program folder, or the program's own work folder when others
  // can change the program folder (empty when that could not be made).
  std::string UnpackedRoot;

  // The tray icon and its menu's run items.
  forms::TTrayIcon* RxTrayIcon;
  forms::TMenuItem *pmStart, *pmPause, *pmStop;

  // The scan area and the settings.
  TQShellTreeView* QShellTreeView;
  forms::TGroupBox *gbStages, *gbFiles, *gbHeuristic, *gbTreatment;
  forms::TCheckBox *cbCheckProcess, *cbEvSysCheck, *cbEvSysIPU;
  forms::TRadioGroup* rgFileTypes;
  forms::TCheckBox* cbIncludeFiles;
  forms::TEdit* edIncludeFiles;
  forms::TCheckBox* cbExcludeFiles;
  forms::TEdit* edExcludeFiles;
  forms::TCheckBox *cbRepGood, *cbRepGoodCheck, *cbCheckNTFSStream, *cbCheckArchives, *cbMaxArcSize;
  forms::TSpinEdit* seMaxArcSize;
  forms::TTrackBar* tbEvLevel;
  forms::TLabel* lbEvLevel;
  forms::TCheckBox *cbExtEv, *cbCheckRootKit, *cbAntiRootKitSystemUser, *cbAntiRootKitSystemKernel;
  forms::TCheckBox *cbCheckLSP, *cbAutoRepairLSP, *cbKeyloggerSearch, *cbSearchTrojanPorts, *cbAutoFixSysProblems;
  forms::TCheckBox* cbDeleteVirus;
  forms::TComboBox *cbModeVirus, *cbModeAdvWare, *cbModeSpy, *cbModePornWare, *cbModeHackTools, *cbModeRiskWare;
  forms::TCheckBox *cbExtFileDelete, *cbInfected, *cbQuarantine;
  forms::TLogView* LogMemo;
  forms::TButton *mbStart, *mbStop;
  forms::TSpeedButton* mbPause;
  forms::TProgressBar* pbScanProgress;
  forms::TStatusBar* StatusBar;

  // One-shot: the scan start of "RUN", the SCRIPT file's run, the appended script's run.
  forms::TTimer *tRunScan, *tRunScript, *tRunScriptI;
  // The text the script timers run.
  std::string ScriptToRun;

  // The File menu's run items.
  forms::TMenuItem *mmStart, *mmPause, *mmStop;

  // Opens the extended log view.
  forms::TSpeedButton* sbDetailLogView;

 protected:
  TMainWindow(forms::TComponent* owner, std::string name) : forms::TForm(owner, std::move(name)) {}
};

}  // namespace ytk::app
