// The main window: the engine, log and unpacker wiring of start-up, every scan setting with
// its default, the drive tree, the enabled state of the settings, and the closing rules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/qTreeViews.h"
#include "app/mainwindow/uMainWindow.h"
#include "app/startup/uStartup.h"
#include "engine/qUserScriptIntf.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/LogView.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

// What start-up hands the window: the command-line parameters and the program file.
struct TMainStart {
  std::vector<std::string> Params;
  std::string ExeName;  // empty: this process's program file
  // The system locale's language identifier ("0409"); empty: asked of the system.
  std::string LocaleLanguageId;
  // Whether the process has administrator rights; empty: asked of the system (IsUserAdmin).
  std::function<bool()> IsAdmin;
};

class TScanRun;

class TMain : public TMainWindow {
 public:
  explicit TMain(const TMainStart& start);
  ~TMain() override;

  void UpdateControls() override;
  // One root per logical drive, all unchecked.
  void FillDriveTree();
  // True when the self-guard is off, or the user confirms leaving while it is on.
  bool CheckCanClose();
  // The File menu's exit: ends the message loop when CheckCanClose allows.
  void Exit();
  // Tray off, help windows closed (the closing half of the window's end).
  void FormClose();
  // The window's end: tray off, the engine's early releases, the exit code (also run by the
  // destructor when not called before).
  void FormDestroy();
  // The process's exit code after the run (set by FormDestroy).
  int ExitCode() const { return exitCode_; }

  // The fronts UpdateControls and the closing rules ask; tests put fakes in.
  std::function<bool()> GuardActive;
  std::function<bool()> RootkitDriverReady;  // the rootkit-detection driver is loaded

  std::string LanguageCodeChosen;
  TLanguageSettings Language;
  TTxtLocTable TxtLocTable;
  // The scan run behind the Start, Pause and Stop buttons.
  std::unique_ptr<TScanRun> ScanRun;
  TScanRun& Scan() override { return *ScanRun; }

  // Menus.
  forms::TMainMenu* MainMenu1;
  forms::TMenuItem *mmFile, *mmExit;
  forms::TMenuItem *mmService, *mmAutoUpdate, *mmServiceView, *mmKernelModules, *mmCheckWintrust;
  forms::TMenuItem *mmSG, *mmSG_TurnOn, *mmSG_TrustedRun, *mmSG_TurnOff;
  forms::TMenuItem *mmPMControl, *mmPMDriverInstall, *mmPMDriverRemove, *mmPMDriverUnloadRemove;
  forms::TMenuItem *mmHelp, *mmHelp1, *mmHelp2, *N4;
  forms::TPopupMenu* pmDirTreeMenu;
  forms::TMenuItem* mmRefresh;
  forms::TPopupMenu* pmYTKTrayMenu;
  forms::TMenuItem *pmShow, *pmExit;

  forms::TButton* sbAutoUpdate;
  forms::TTimer* Timer1;

  // ---- The script host's side of the window: the watchdog, the host commands and settings
  // texts (uHostCommandsWin.cpp); the start-up timers are TMainWindow's.
  // Ends the process when it fires (armed by "MAIN-SETWATCHDOG").
  forms::TTimer* tWatchDog;
  // Shown instead of Start and Stop while a start-up script runs.
  forms::TButton* mbStopScript;
  // The host-command handler of the script object.
  bool ExecMainCommand(void* sender, int32_t kind, const std::string& command, const std::string& param,
                       THostValue& result);
  // The settings handler: one key=value text applied, then pending messages processed.
  void OnSetupText(const std::string& text);
  // Gives the thread's script object the two handlers above.
  void InstallScriptHandlers();
  // The Start button's work whether or not the button is shown: the whole run; nothing while
  // one runs (the button is disabled then).
  void StartScanNow();
  void RunScanTimer();
  // Runs ScriptToRun; Appended: the appended script's timer, which keeps the handlers as they are.
  void RunScriptTimer(bool appended);
  void WatchDogTimer();
  // "MAIN-TERMINATE".
  void TerminateNow();
  // The exit code of the run so far (what FormDestroy would set).
  int CurrentExitCode() const;
  // Tray icon off, main driver unloaded and uninstalled, the self-guard's protection of the
  // process lifted, then the process ends with Code. Tests replace the last step.
  void EndProcessNow(int code);
  std::function<void(int code)> EndProcess;
  // ---- The log commands, the File menu's run items and the status bar (uMainLog.cpp) ----
  // The log view's lines as plain text, CR LF after each; false when the file cannot be written.
  bool SaveLog(const std::string& fileName);
  // Empties the log view and the found-threats list, without asking.
  void ClearLog();
  // Empties the log view alone.
  void ClearLogView();
  // Save and Clear as the user gives them: the file dialog first, the question first.
  void SaveLogClick();
  void ClearLogClick();
  void FormResize();
  // The status bar's counters panel, wide enough for seven-digit counts in the language in use.
  int CountersPanelWidth() const;
  // The tree's pop-up brings the tray menu's run items in line with the buttons.
  void DirTreeMenuPopup();
  forms::TMenuItem *N10, *N41;
  forms::TSpeedButton *SpeedButton1, *SpeedButton2;
  forms::TSaveDialog* SaveDialog;

  // ---- The menu commands (uMainCommands.cpp) ----
  // The tool window of a menu item, or its "not available" line.
  void OpenTool(const std::string& item);
  void DeleteFileClick();
  void SaveProfileClick();
  void LoadProfileClick();
  void CheckKnownFileClick();
  void CheckCatalogClick();
  void FileMD5Click();
  void GuardOnClick();
  void GuardOffClick();
  void TrustedRunClick();
  void DriverInstallClick();
  void DriverRemoveClick(bool withUnload);
  // Tag 1 fixed, 2 CD-ROM, 3 removable drives checked; no state is cleared.
  void SelectDrives(int tag);
  void AddFolderClick();
  void ThisFolderOnlyClick();
  void HelpLabelClick(int tag);
  // One of the system's tools by its full path; a missing one is logged.
  void RunSystemTool(const std::string& exeName, const std::string& params);
  // The two handlers the tools that steer the window receive.
  THostCommandHandler CommandHandler();
  TSetupTextHandler SettingsHandler();
  // The fronts of the guard, the driver, the help and the started programs; tests put fakes in.
  std::function<bool()> GuardStart, GuardStop;
  std::function<bool(bool on)> GuardTrustedRun;
  std::function<int32_t()> DriverInstall;
  std::function<int32_t(bool withUnload)> DriverRemove;
  std::function<void(const std::string& topic)> HelpTopic;
  std::function<bool(const std::string& program, const std::string& args)> TrustedStart;
  std::function<void(const std::string& file, const std::string& params)> RunTool;
  std::function<uint32_t(const std::string& root)> DriveType;
  forms::TMenuItem *mmSysCheck, *mmRepairSystem, *mmBackup, *mmRudivuz, *mmWizards, *mmStdScripts, *mmRunScript;
  forms::TMenuItem *mmExtLogView, *mmShowInfected, *N11, *N2, *N38, *N31, *mmSaveSetupProfile, *N52;
  forms::TMenuItem *N22, *DLL1, *N14, *N15, *N42, *N27, *IEBHO1, *CPL1, *N34, *N35, *N36, *N44;
  forms::TMenuItem *DownloadedProgramFiles1, *ActiveSetup1, *mmLSPView, *cbHosts, *CPUDP1, *N17;
  forms::TMenuItem *N19, *N21, *MsConfig1, *YTK016351, *N29, *mmCalkMD5;
  forms::TMenuItem *mmSelectHDD, *mmSelectCDROM, *mmSelectFDD, *N49, *N50;
  forms::TLabel *Label2, *Label1, *Label9, *lbClassVir, *Label3, *Label4, *Label8, *Label5, *Label6;
  forms::TSaveDialog* ProfileSaveDialog;
  forms::TOpenDialog *ProfileOpenDialog, *OpenDialog1;

 private:
  void CreateFileMenuTools();
  void CreateServiceMenuTools();
  void CreateCommandControls();
  // The file OpenDialog1 gives; empty when cancelled.
  std::string ChooseFile();
  void CreateFileMenuRunItems();
  void CreateLogButtons();
  // ---- end of the uMainLog.cpp block ----
  void CreateControls();
  void CreateScriptControls();
  void RepaintNow();
  void CreateMenus();
  bool FilterWindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void LogMemoAdd(const std::string& text, int32_t level);
  // The log view's lines for a report page. Under a language of another code page than the
  // system's the view's lines hold the language's texts and the machine's names side by side,
  // which no one page reads right; so from line logSourceFirst_ on each line's text is kept as it
  // was logged, with the number of view lines it made, and a page of another page translates it
  // once more in its own (TReportTexts).
  void ReportLogLines(std::vector<std::string>& list) const;
  struct TLogSource {
    std::string Text;
    size_t Lines = 0;
  };
  std::vector<TLogSource> logSource_;
  size_t logSourceFirst_ = 0;
  bool keepLogSource_ = false;
  // Lines logged while the texts are not yet loaded (the engine's refusals as it is made): held
  // and shown once the language is in, so they carry their texts rather than bare keys.
  std::vector<std::pair<std::string, int32_t>> earlyLines_;
  bool textsLoaded_ = false;
  void TreeStateIconClick(TTreeNode& node);
  void MinimizeToTray();
  void RestoreFromTray();
  std::vector<forms::TComboBox*> ModeBoxes() const;
  int exitCode_ = 0;
  bool destroyed_ = false;
};

// The file-mask rule the scan settings and the snapshot window share: all-files mode unchecks and
// disables the include box; each mask edit is on exactly while its box is checked.
void UpdateFileMaskControls(forms::TRadioGroup& fileTypes, forms::TCheckBox& include, forms::TEdit& includeEdit,
                            forms::TCheckBox& exclude, forms::TEdit& excludeEdit);

// Status panel 0: 400 pixels up to a 650-pixel window, else all but 250 of its width.
// The status bar's folder panel: what the counters and the time panels leave of the window.
int StatusFolderPanelWidth(int windowWidth, int countersWidth);

// The window's minimum size on a screen of that size: 700 x 475, or the screen less 10 pixels
// each way when it is narrower than 650 pixels.
SIZE MainWindowMinimumSize(int screenWidth, int screenHeight);

}  // namespace ytk::app
