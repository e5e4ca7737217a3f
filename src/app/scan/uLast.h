// The start-up stage after the main window exists: the parameters of the program's own profile
// and of the command line applied to the window and the process-wide options, plain paths as
// scan targets, the restart on a new desktop, and what start-up hands the scan and the script
// host (the automatic start, the SCRIPT file, the appended script). Also the window's side of
// profiles, settings texts and the scan-area answer of the host commands.
#pragma once

#include <string>
#include <vector>

#include "app/mainwindow/uMainWindow.h"
#include "app/startup/uStartParams.h"
#include "forms/Forms.h"

namespace ytk::app {

// Options whose readers are not in the window or a module of their own: the hidden mode (read
// when the window is first shown), KeepArchive, the VirtualStore redirection, the IP in reports,
// the backup switch.
extern TStartOptions StartOptions;

// Applies Items to the window and the options (ApplyParams over the window's controls).
void ApplyParamsToMain(TMainWindow& main, const std::vector<std::string>& items, TApplyMode mode,
                       const std::string& programDir);
// A settings text sent by a script: only its own key, then the enabled states follow.
void ApplyParamString(TMainWindow& main, const std::string& text, const std::string& programDir);
// The window's settings as profile lines, appended to Lines.
void SaveParams(TMainWindow& main, std::vector<std::string>& lines);

// The folder's node: checked or unchecked with every loaded descendant, the ancestors
// recomputed; nothing when the tree has no such folder (the answer says why).
TScanTarget SetTreePath(TMainWindow& main, const std::string& path, bool checked);
// Quotes removed, trimmed, added once (compared without regard to case); the answer says
// whether such a file is there.
TScanTarget AddScanFile(TMainWindow& main, const std::string& path);

// The folders of the scan area checked with everything below them, each with its "\", joined
// by ";", in tree order (the host command "SCANPATH").
std::string GetScanPathList(TMainWindow& main);
void CollectCheckedPaths(TMainWindow& main, TTreeNode* node, std::string& list);

// What the start-up stage hands on, in this order of use.
struct TStartupResult {
  bool NewDesktop = false;   // the program ran again on a new desktop: end with ExitCode
  int ExitCode = 0;
  bool RunScan = false;      // "RUN": the one-shot scan start
  std::string ScriptToRun;   // the SCRIPT file's text, or the appended script's
  bool RunScript = false;    // the SCRIPT file's timer
  bool RunAppendedScript = false;  // the appended script's timer (the SCRIPT timer is then off)
  // Nobody is at the screen (a start-up script, HiddenMode 2 or 3): no box is shown.
  bool Unattended = false;
  // The job cannot start (the SCRIPT file cannot be read, a hidden window with nothing to do):
  // the program ends at once with the main window's exit code.
  bool EndNow = false;
};

// The whole stage: Args without the program (item 0 of the command line), ExeName the program
// file whose ".prf" and appended script are read. Arms the window's one-shot timers for the
// automatic scan start and the start-up script, which gets the window's ScriptToRun.
TStartupResult RunStartupStage(TMainWindow& main, const std::vector<std::string>& args, const std::string& exeName);

// Shows the main window as the start-up key "HiddenMode" asks: 1 shown with the tray icon, 2
// hidden with a tray icon that answers no clicks, 3 hidden without one, anything else shown.
void ShowMainWindow(TMainWindow& main, int hiddenMode);

// The start-up stage's form: invisible, made last, after the main window; making it runs the
// stage.
class TLast : public forms::TForm {
 public:
  TLast(TMainWindow& main, const std::vector<std::string>& args, const std::string& exeName);
  TStartupResult Startup;
};

// Starts the program again on a new desktop with Params (each quoted where it needs it) and
// waits for it; the child's exit code, or kExitScanFailed when it could not be started.
int RunOnNewDesktop(const std::string& exeName, const std::vector<std::string>& params);
// The command line RunOnNewDesktop gives the child.
std::string NewDesktopCommandLine(const std::string& exeName, const std::vector<std::string>& params);

}  // namespace ytk::app
