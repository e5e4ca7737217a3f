// The main window's menu commands: the tool table, the File and Service menu items, the guard
// and driver items, the tree pop-up's commands, the help labels and the commands the window
// carries out itself.
#include "app/mainwindow/uMainCommands.h"

#include <windows.h>

#include <fstream>
#include <vector>

#include "app/mainwindow/Unit1.h"
#include "app/update/uAutoUpdate.h"
#include "app/tools/uExecProcessDLG.h"
#include "app/scan/uExtLogView.h"
#include "app/tools/uFileSearch.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/quarantine/uInfectedView.h"
#include "app/scan/uLast.h"
#include "app/quarantine/uQurantineByList.h"
#include "app/tools/uRegSearch.h"
#include "app/snapshots/uRudivuz.h"
#include "app/scan/uSelectDeletedFile.h"
#include "core/system/qHelpTopic.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameStream.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/system/qProcessHelpers.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/extensions/uActiveSetup.h"
#include "investigate/quarantine/uAutoQurantineForm.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/extensions/uBHOManager.h"
#include "investigate/extensions/uCPLManager.h"
#include "investigate/extensions/uCookies.h"
#include "investigate/extensions/uDPFManager.h"
#include "investigate/extensions/uExplorerExtManager.h"
#include "investigate/extensions/uHostsManager.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/processes/uKeyloggerManager.h"
#include "investigate/syscheck/uNetShares.h"
#include "investigate/syscheck/uOpenPorts.h"
#include "investigate/extensions/uPrintExtManager.h"
#include "investigate/processes/uProcessView.h"
#include "investigate/extensions/uProtocolManager.h"
#include "investigate/syscheck/uSPIView.h"
#include "investigate/syscheck/uServiceView.h"
#include "investigate/extensions/uTaskScheduler.h"
#include "investigate/syscheck/uSysCheck.h"
#include "script/uRepairWizard.h"
#include "script/uRunScript.h"
#include "script/uScriptListDLG.h"

namespace ytk::app {

using namespace forms;

namespace {

// The tools by menu item. A tool built elsewhere is wired here by giving its entry an opener.
const TToolCommand kTools[] = {
    // File menu.
    {"mmSysCheck", "$YTK0322", [](TMain& m) { ShowSysCheckDialog(m.SettingsHandler(), m.CommandHandler()); }},
    {"mmRepairSystem", "$YTK0145", [](TMain&) { ExecuteSysRepair(); }},
    {"mmBackup", "$YTK1186", [](TMain&) { ExecuteBackupScripts(); }},
    {"mmRudivuz", "$YTK0906", [](TMain& m) { ExecuteRudivuz(m.SettingsHandler(), m.CommandHandler()); }},
    {"mmWizards", "$YTK1245", [](TMain&) { ExecuteRepairWizard(); }},
    {"mmStdScripts", "$YTK1048", [](TMain&) { ExecuteStdScripts(); }},
    {"mmRunScript", "$YTK0189", [](TMain&) { ExecuteRunScript(); }},
    {"mmAutoUpdate", "$YTK0550", [](TMain&) { ExecuteAutoUpdate(); }},
    {"mmExtLogView", "$YTK0862", [](TMain& m) { ExecuteExtLogView(m.SettingsHandler(), m.CommandHandler()); }},
    {"mmShowInfected", "$YTK0859", [](TMain&) { ExecuteInfectedView("Infected", "$YTK0016"); }},
    {"N11", "$YTK0858", [](TMain&) { ExecuteInfectedView("Quarantine", "$YTK0325"); }},
    {"N2", "$YTK0225", [](TMain&) { ExecuteQuarantineByList(); }},
    {"N38", "$YTK0039", [](TMain&) { ShowAutoQuarantine(); }},
    // Service menu.
    {"N22", "$YTK0211", [](TMain&) { ExecuteProcessView(); }},
    {"mmServiceView", "$YTK0212", [](TMain&) { ExecuteServiceView(); }},
    {"mmKernelModules", "$YTK0430", [](TMain&) { ExecuteKernelObjectsView(); }},
    {"DLL1", "$YTK0394", [](TMain&) { ExecuteKeyloggerManager(); }},
    {"N14", "$YTK0757", [](TMain&) { ExecuteRegSearch(""); }},
    {"N15", "$YTK0776", [](TMain& m) { ExecuteFileSearch(m.SettingsHandler(), m.CommandHandler()); }},
    {"N42", "$YTK0748", [](TMain&) { ExecuteCookiesSearch(); }},
    {"N27", "$YTK0391", [](TMain&) { ExecuteAutoruns(); }},
    {"IEBHO1", "$YTK0398", [](TMain&) { ExecuteBHOManager(); }},
    {"CPL1", "$YTK0393", [](TMain&) { ExecuteCPLManager(); }},
    {"N34", "$YTK0399", [](TMain&) { ExecuteExplorerExtManager(); }},
    {"N35", "$YTK0400", [](TMain&) { ExecutePrintExtManager(); }},
    {"N36", "$YTK0395", [](TMain&) { ExecuteTaskScheduler(); }},
    {"N44", "$YTK0396", [](TMain&) { ExecuteProtocolManager(); }},
    {"DownloadedProgramFiles1", "$YTK0389", [](TMain&) { ExecuteDPFManager(); }},
    {"ActiveSetup1", "$YTK0388", [](TMain&) { ExecuteActiveSetupManager(); }},
    {"mmLSPView", "$YTK0390", [](TMain&) { ExecuteSPIView(); }},
    {"cbHosts", "$YTK0401", [](TMain&) { ExecuteHostsManager(); }},
    {"CPUDP1", "$YTK0606", [](TMain&) { ExecuteOpenPorts(); }},
    {"N17", "$YTK0563", [](TMain&) { ExecuteNetShares(); }},
};

// The position carries the meaning: HelpLabelTopic takes entry tag - 1, so tag 7 on Label2 leads
// to "term_ha". A new topic belongs at the end, or the tags given to the labels must change with
// it.
const char* const kHelpTopics[] = {"t_klass_vir",      "t_klass_adware",   "t_klass_spy",
                                   "t_klass_pornware", "t_klass_hijacker", "t_klass_riskware",
                                   "term_ha",          "term_rootkit",     "term_lsp"};

// Older systems keep msconfig here, below the Windows folder.
constexpr const char* kHelpCenterBinaries = "pchealth\\helpctr\\binaries\\";

// A folder of that name counts as no file, and so does a path whose attributes cannot be read for
// whatever reason.
bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesN(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The table is static, so the caller may keep the pointer and must not free it. The count is
// written unconditionally and must not be null.
const TToolCommand* ToolCommands(size_t* count) {
  *count = std::size(kTools);
  return kTools;
}

// The item name is compared exactly, case included, and the first match wins. An unknown name
// gives null, which OpenTool takes as nothing to do.
const TToolCommand* FindToolCommand(const std::string& item) {
  for (const TToolCommand& t : kTools)
    if (item == t.Item) return &t;
  return nullptr;
}

std::string ToolNotAvailableText(const TToolCommand& tool) {
  return std::string(tool.Caption) + ": not available in this build";
}

std::string HelpLabelTopic(int tag) {
  // Tags start at 1. Anything outside 1 to 9 gives an empty topic, and HelpLabelClick then opens
  // nothing.
  if (tag < 1 || tag > static_cast<int>(std::size(kHelpTopics))) return std::string();
  return kHelpTopics[tag - 1];
}

// Results 0 and 7 have texts of their own; any other number is appended to the general one, so 5
// gives "$YTK0684 5".
std::string DriverRemovalText(int32_t result) {
  if (result == 0) return "$YTK0233";
  if (result == 7) return "$YTK0235";
  return "$YTK0684 " + std::to_string(result);
}

// The quotes keep a path with spaces together as one argument: C:\My Tools\a.exe with /x becomes
// "C:\My Tools\a.exe" /x. The program must come without quotes of its own, and args are appended
// untouched, so the caller quotes them where needed.
std::string TrustedRunCommandLine(const std::string& program, const std::string& args) {
  std::string line = "\"" + program + "\"";
  if (!args.empty()) line += " " + args;
  return line;
}

bool StartTrustedProgram(const std::string& program, const std::string& args, HANDLE* process) {
  // Kept in a local, writable string because CreateProcessW may change the command line buffer it
  // is given.
  std::wstring line = NameToWide(TrustedRunCommandLine(program, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // The show mode in wShowWindow is ignored by Windows unless this flag is set. The mode shows the
  // new window without taking the focus from the current one.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNOACTIVATE;
  PROCESS_INFORMATION pi{};
  // The program is also passed as the application name, so Windows does not have to work out from
  // the command line where the path ends. The call returns once the process exists and does not
  // wait for it to finish.
  if (!CreateProcessW(NameToWide(program).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                      nullptr, &si, &pi))
    return false;
  // The thread handle is never needed. The process handle goes to a caller that asked for it, who
  // must then close it; otherwise it is closed here, which does not end the program.
  CloseHandle(pi.hThread);
  if (process)
    *process = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return true;
}

std::string SystemToolPath(const std::string& exeName) {
  const std::string windows = GetWindowsFolder();
  // The order decides: the system folder first, then the Windows folder, then the help centre's
  // folder below it. The test for an empty Windows folder keeps the third entry from turning into
  // a relative path.
  for (const std::string& folder : {GetSystemFolder(), windows, windows.empty() ? std::string() : windows + kHelpCenterBinaries}) {
    // An empty folder is skipped, or the bare name would be tested against the current directory.
    if (folder.empty()) continue;
    // The folders are joined to the name as they stand, so they must end with a backslash.
    if (FileExists(folder + exeName)) return folder + exeName;
  }
  return std::string();
}

// ---- TMain's side

THostCommandHandler TMain::CommandHandler() {
  // Tools opened from the menu get this handler and so reach the same ExecMainCommand as the
  // scripts do. It holds the window's pointer, so it must not be called after the window is gone.
  return [this](void* sender, int32_t kind, const std::string& command, const std::string& param, THostValue& result) {
    return ExecMainCommand(sender, kind, command, param, result);
  };
}

TSetupTextHandler TMain::SettingsHandler() {
  // The settings counterpart of CommandHandler, bound to the window's lifetime in the same way.
  // OnSetupText also processes waiting messages, so other handlers of the window may run before a
  // call returns.
  return [this](const std::string& text) { OnSetupText(text); };
}

// The common way in for the menu items and for the buttons beside the log. A name without a table
// entry is ignored silently, while an entry without an opener leaves a line in the log.
void TMain::OpenTool(const std::string& item) {
  const TToolCommand* tool = FindToolCommand(item);
  if (!tool) return;
  if (!tool->Open) {
    AddToLog(ToolNotAvailableText(*tool), 10);
    return;
  }
  tool->Open(*this);
}

void TMain::CreateFileMenuTools() {
  // The field is a reference to the window's member, filled here. The click handler keeps only the
  // name's pointer, so the name must be a literal or live as long as the item. It must also match
  // an entry of kTools, or the click does nothing. The caption stands both here and in the table,
  // and a change has to be made in both.
  auto item = [this](TMenuItem*& field, const char* name, const char* caption) {
    field = new TMenuItem(mmFile, name, caption);
    field->OnClick = [this, name](TMenuItem&) { OpenTool(name); };
  };
  item(mmSysCheck, "mmSysCheck", "$YTK0322");
  item(mmRepairSystem, "mmRepairSystem", "$YTK0145");
  item(mmBackup, "mmBackup", "$YTK1186");
  item(mmRudivuz, "mmRudivuz", "$YTK0906");
  item(mmWizards, "mmWizards", "$YTK1245");
  item(mmStdScripts, "mmStdScripts", "$YTK1048");
  item(mmRunScript, "mmRunScript", "$YTK0189");
  item(mmAutoUpdate, "mmAutoUpdate", "$YTK0550");
  item(mmExtLogView, "mmExtLogView", "$YTK0862");
  new TMenuItem(mmFile, "N7", "-");
  item(mmShowInfected, "mmShowInfected", "$YTK0859");
  item(N11, "N11", "$YTK0858");
  item(N2, "N2", "$YTK0225");
  item(N38, "N38", "$YTK0039");
  // This item and the two profile items have no entry in kTools: the window carries them out
  // itself, so they are wired directly and do not pass through OpenTool.
  N31 = new TMenuItem(mmFile, "N31", "$YTK0611");
  N31->OnClick = [this](TMenuItem&) { DeleteFileClick(); };
  new TMenuItem(mmFile, "N8", "-");
  mmSaveSetupProfile = new TMenuItem(mmFile, "mmSaveSetupProfile", "$YTK1033");
  mmSaveSetupProfile->OnClick = [this](TMenuItem&) { SaveProfileClick(); };
  N52 = new TMenuItem(mmFile, "N52", "$YTK0256");
  N52->OnClick = [this](TMenuItem&) { LoadProfileClick(); };
  new TMenuItem(mmFile, "N9", "-");
}

void TMain::CreateServiceMenuTools() {
  // Works like the helper of the File menu, under the same rules for name and caption, but hangs
  // the items below mmService.
  auto item = [this](TMenuItem*& field, const char* name, const char* caption) {
    field = new TMenuItem(mmService, name, caption);
    field->OnClick = [this, name](TMenuItem&) { OpenTool(name); };
  };
  item(N22, "N22", "$YTK0211");
  item(mmServiceView, "mmServiceView", "$YTK0212");
  item(mmKernelModules, "mmKernelModules", "$YTK0430");
  item(DLL1, "DLL1", "$YTK0394");
  item(N14, "N14", "$YTK0757");
  item(N15, "N15", "$YTK0776");
  item(N42, "N42", "$YTK0748");
  new TMenuItem(mmService, "N23", "-");
  item(N27, "N27", "$YTK0391");
  item(IEBHO1, "IEBHO1", "$YTK0398");
  item(CPL1, "CPL1", "$YTK0393");
  item(N34, "N34", "$YTK0399");
  item(N35, "N35", "$YTK0400");
  item(N36, "N36", "$YTK0395");
  item(N44, "N44", "$YTK0396");
  item(DownloadedProgramFiles1, "DownloadedProgramFiles1", "$YTK0389");
  item(ActiveSetup1, "ActiveSetup1", "$YTK0388");
  item(mmLSPView, "mmLSPView", "$YTK0390");
  item(cbHosts, "cbHosts", "$YTK0401");
  item(CPUDP1, "CPUDP1", "$YTK0606");
  item(N17, "N17", "$YTK0563");
  // N19 is the parent of the next three items and has no handler of its own. These start programs
  // of Windows, which RunSystemTool looks up by file name at the moment of the click.
  N19 = new TMenuItem(mmService, "N19", "$YTK0959");
  N21 = new TMenuItem(N19, "N21", "$YTK0024");
  N21->OnClick = [this](TMenuItem&) { RunSystemTool("regedit.exe", ""); };
  MsConfig1 = new TMenuItem(N19, "MsConfig1", "$YTK0020");
  MsConfig1->OnClick = [this](TMenuItem&) { RunSystemTool("msconfig.exe", ""); };
  YTK016351 = new TMenuItem(N19, "YTK016351", "$YTK1635");
  YTK016351->OnClick = [this](TMenuItem&) { RunSystemTool("sfc.exe", "/scannow"); };
  new TMenuItem(mmService, "N24", "-");
  // The last three items each examine one file picked through ChooseFile and report the outcome in
  // a message and in the log.
  N29 = new TMenuItem(mmService, "N29", "$YTK0810");
  N29->OnClick = [this](TMenuItem&) { CheckKnownFileClick(); };
  mmCheckWintrust = new TMenuItem(mmService, "mmCheckWintrust", "$YTK0808");
  mmCheckWintrust->OnClick = [this](TMenuItem&) { CheckCatalogClick(); };
  mmCalkMD5 = new TMenuItem(mmService, "mmCalkMD5", "$YTK1608");
  mmCalkMD5->OnClick = [this](TMenuItem&) { FileMD5Click(); };
}

// Sets up the replaceable calls first and then the controls whose clicks use them. The guard and
// driver menu items, the tree and its pop-up menu, the update button, the two group boxes and the
// category labels must exist before this runs, because they are used here without being created.
void TMain::CreateCommandControls() {
  GuardStart = [] { return StartYTKGuard(); };
  GuardStop = [] { return StopYTKGuard(); };
  GuardTrustedRun = [](bool on) { return SetYTKGuardTrustedRun(on); };
  DriverInstall = [] { return InstallPMDriver(); };
  DriverRemove = [](bool withUnload) { return RemovePMDriver(withUnload); };
  HelpTopic = [](const std::string& topic) { ShowHelpTopic(topic); };
  TrustedStart = [](const std::string& program, const std::string& args) { return StartTrustedProgram(program, args); };
  // Only a failed start is logged, with the file and the error number; a successful one leaves no
  // line.
  RunTool = [](const std::string& file, const std::string& params) {
    uint32_t error = 0;
    if (!RunProgram(file, params, ExtractFilePath(file), SW_SHOWNORMAL, &error))
      AddToLog("$YTK7924 " + file + " (" + std::to_string(error) + ")", 10);
  };
  DriveType = [](const std::string& root) { return static_cast<uint32_t>(GetDriveTypeA(root.c_str())); };

  mmSG_TurnOn->OnClick = [this](TMenuItem&) { GuardOnClick(); };
  mmSG_TurnOff->OnClick = [this](TMenuItem&) { GuardOffClick(); };
  mmSG_TrustedRun->OnClick = [this](TMenuItem&) { TrustedRunClick(); };
  mmPMDriverInstall->OnClick = [this](TMenuItem&) { DriverInstallClick(); };
  // Both removal items share one handler, and the flag alone tells whether the driver is to be
  // unloaded as well.
  mmPMDriverRemove->OnClick = [this](TMenuItem&) { DriverRemoveClick(false); };
  mmPMDriverUnloadRemove->OnClick = [this](TMenuItem&) { DriverRemoveClick(true); };

  // The tree's pop-up: the drive items share one handler by their tags.
  auto drives = [this](TMenuItem*& field, const char* name, const char* caption, int tag) {
    field = new TMenuItem(pmDirTreeMenu, name, caption);
    field->Tag = tag;
    // The tag is read from the sender at the click, so the numbers below must agree with the cases
    // in SelectDrives: 1 for fixed disks, 2 for CD drives, 3 for removable ones.
    field->OnClick = [this](TMenuItem& sender) { SelectDrives(sender.Tag); };
  };
  drives(mmSelectHDD, "mmSelectHDD", "$YTK0175", 1);
  drives(mmSelectCDROM, "mmSelectCDROM", "$YTK0174", 2);
  drives(mmSelectFDD, "mmSelectFDD", "$YTK0176", 3);
  N49 = new TMenuItem(pmDirTreeMenu, "N49", "$YTK0217");
  N49->OnClick = [this](TMenuItem&) { AddFolderClick(); };
  N50 = new TMenuItem(pmDirTreeMenu, "N50", "$YTK0843");
  N50->OnClick = [this](TMenuItem&) { ThisFolderOnlyClick(); };
  // Lets the keyboard change a folder's mark: a space hands the selected node to
  // TreeStateIconClick. The key is set to 0 even with nothing selected, so that the space is not
  // handled a second time. Other keys pass through unchanged.
  QShellTreeView->OnKeyPress = [this](TControl&, char& key) {
    if (key != ' ') return;
    if (TTreeNode* node = QShellTreeView->Selected()) TreeStateIconClick(*node);
    key = 0;
  };

  // The buttons beside the log open their menu item's tool.
  sbDetailLogView = new TSpeedButton(this, "sbDetailLogView", "$YTK0861");
  sbDetailLogView->SetBounds(430, 496, 126, 25);
  sbDetailLogView->OnClick = [this](TControl&) { OpenTool("mmExtLogView"); };
  sbAutoUpdate->OnClick = [this](TControl&) { OpenTool("mmAutoUpdate"); };

  // The "?" labels of the heuristic and the two stages; the category labels exist already.
  struct Help {
    // The address of the window's member, so that the loop below can store the new label in it.
    // The tags 7 to 9 pick the last three entries of kHelpTopics.
    TLabel** label;
    const char* name;
    TControl* parent;
    int x, y, tag;
  } const help[] = {
      {&Label2, "Label2", gbHeuristic, 320, 14, 7},
      {&Label1, "Label1", gbStages, 392, 14, 8},
      {&Label9, "Label9", gbStages, 392, 98, 9},
  };
  for (const Help& h : help) {
    *h.label = new TLabel(h.parent, h.name, "?");
    (*h.label)->SetBounds(h.x, h.y, 10, 16);
    (*h.label)->Tag = h.tag;
    // No help file comes with the program: like the help items, a "?" that would open nothing
    // is shown disabled.
    (*h.label)->SetEnabled(false);
  }
  // The list copies the pointers, so it has to come after the loop that creates the first three
  // labels. One handler serves all nine and tells them apart by the tag it reads at the click.
  for (TLabel* l : {Label2, Label1, Label9, lbClassVir, Label3, Label4, Label8, Label5, Label6})
    l->OnClick = [this](TControl& sender) { HelpLabelClick(sender.Tag); };

  // Filter and title are left out here: the click handlers translate them each time, just before
  // the dialog opens.
  ProfileSaveDialog = new TSaveDialog(this, "ProfileSaveDialog");
  ProfileSaveDialog->DefaultExt = "prf";
  ProfileSaveDialog->FileName = "ytk_profile";
  ProfileOpenDialog = new TOpenDialog(this, "ProfileOpenDialog");
  ProfileOpenDialog->DefaultExt = "prf";
  // Shared by the three file checks through ChooseFile, which sets its filter.
  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  OpenDialog1->ShowHidden = true;
}

void TMain::DeleteFileClick() {
  // An empty answer, or one of blanks only, ends the command before anything is logged.
  std::string file = Trim(ExecuteSelectDeletedFile());
  if (file.empty()) return;
  // Logged before the mode is asked, so a deletion given up in the next dialog leaves this line
  // too.
  AddToLog("$YTK0611 " + file, 2);
  // Starts at 0, which means no deletion, so a dialog that leaves the mode alone changes nothing.
  // Mode 2 deletes and then runs the clean-up at the end; any other value only deletes.
  int mode = 0;
  bool quarantineFirst = false;
  ExecuteFileDeleteMode(mode, quarantineFirst);
  if (mode == 0) return;
  // A path given in quotes becomes a usable one: "C:\a b.txt" turns into C:\a b.txt. Nothing of
  // the name is lost, as Windows allows no quotes in file names. This must happen before the
  // quarantine and the deletion, which both take the plain path.
  file = ReplaceAll(file, "\"", "");
  // When a copy was asked for and could not be made, the file stays where it is: deleting it then
  // would leave nothing to restore.
  if (quarantineFirst && !QuarantineBeforeDeletion(RemovalSettings(), file)) return;
  // False: only scheduled for the restart, or not there at all.
  if (!ForceDeleteFile(RemovalSettings(), file))
    AddToLog(">>>$YTK0214 " + file + (GetFileAttributesN(file) == INVALID_FILE_ATTRIBUTES ? " $YTK3301" : " $YTK0514"),
             2);
  // Runs even if the deletion above returned false, so a file that only goes at the restart is
  // cleaned up after as well. The two handlers let the clean-up send commands and settings back to
  // this window.
  if (mode == 2) ExecuteSysClean(RemovalSettings(), {file}, CommandHandler(), SettingsHandler());
}

void TMain::SaveProfileClick() {
  ProfileSaveDialog->Filter = TranslateStr("$YTK0873");
  ProfileSaveDialog->Title = TranslateStr("$YTK1028");
  // A confirmed dialog with an empty name is treated like a cancelled one.
  if (!ProfileSaveDialog->Execute() || ProfileSaveDialog->FileName.empty()) return;
  std::vector<std::string> lines;
  SaveParams(*this, lines);
  std::string text;
  // Each line gets its line break, the last one included. LoadProfileClick relies on no more than
  // the line feed, so the pair reads back as the same lines.
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFileReplacing(ProfileSaveDialog->FileName, text);
}

void TMain::LoadProfileClick() {
  ProfileOpenDialog->Filter = TranslateStr("$YTK0873");
  if (!ProfileOpenDialog->Execute()) return;
  const std::string file = ProfileOpenDialog->FileName;
  // A name that is missing or is a folder ends the command without a message and leaves the
  // settings as they are.
  if (!FileExists(file)) return;
  std::ifstream in(NameStreamPath(file), std::ios::binary);
  std::vector<std::string> lines;
  // Opened as binary, the stream keeps the carriage return, which is cut off here; files with bare
  // line feeds load just as well. The break after the last line adds no empty line: "a\r\nb\r\n"
  // gives two lines.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Applied in one call after the whole file has been read, so no setting changes while reading is
  // still going on.
  ApplyParamsToMain(*this, lines, TApplyMode::NamedKeysOnly, ProgramDir);
}

// An empty string stands for a cancelled dialog, and the three callers return on it without a
// message or a log line.
std::string TMain::ChooseFile() {
  OpenDialog1->Filter = TranslateStr("$YTK0159");
  if (!OpenDialog1->Execute()) return std::string();
  return OpenDialog1->FileName;
}

void TMain::CheckKnownFileClick() {
  const std::string file = ChooseFile();
  if (file.empty()) return;
  TFileSignCheck* check = Ctx().FileSignCheck;
  // Only the result 0 counts as known. Without a check object the file is reported like an unknown
  // one, and the pointer is not used.
  const bool trusted = check && check->CheckFile(file, false) == 0;
  const std::string text = trusted ? "$YTK1120" : "$YTK1118";
  TransMessageDlg(text, mtInformation, mbOK, 0);
  // The log line repeats the text of the message; its level is 4 for a known file and 0 otherwise.
  AddToLog("$YTK1109: " + file + ". $YTK0928: " + text, trusted ? 4 : 0);
}

void TMain::CheckCatalogClick() {
  const std::string file = ChooseFile();
  if (file.empty()) return;
  // Follows the same course as CheckKnownFileClick but asks CheckFileInCatalog instead of the
  // engine's own check, so the two commands may answer differently for one file.
  const bool trusted = CheckFileInCatalog(file, -1);
  const std::string text = trusted ? "$YTK1122" : "$YTK1119";
  TransMessageDlg(text, mtInformation, mbOK, 0);
  AddToLog("$YTK1109: " + file + ". $YTK0928: " + text, trusted ? 4 : 0);
}

void TMain::FileMD5Click() {
  const std::string file = ChooseFile();
  if (file.empty()) return;
  std::string digest = GetFileMD5(file);
  // With no digest a "?" is shown, so the user still gets an answer for the chosen file.
  if (digest.empty()) digest = "?";
  TransMessageDlg("$YTK1109: " + file + ". $YTK1609 = " + digest, mtInformation, mbOK, 0);
  AddToLog("$YTK1109: " + file + ". $YTK1609: " + digest, 0);
}

void TMain::GuardOnClick() {
  // An unset GuardStart counts as a failed start and gives the error message. The controls are
  // updated after either outcome, once the message has been closed.
  if (GuardStart && GuardStart())
    TransMessageDlg("$YTK0007", mtInformation, mbOK, 0);
  else
    TransMessageDlg("$YTK0641", mtError, mbOK, 0);
  UpdateControls();
}

void TMain::GuardOffClick() {
  // Mirrors GuardOnClick: an unset or failing GuardStop gives the error message, and the controls
  // are brought up to date in both cases.
  if (GuardStop && GuardStop())
    TransMessageDlg("$YTK0008", mtInformation, mbOK, 0);
  else
    TransMessageDlg("$YTK0669", mtError, mbOK, 0);
  UpdateControls();
}

void TMain::TrustedRunClick() {
  std::string program, args;
  // Cancelling leaves before the guard's setting is touched.
  if (!ExecuteExecProcess(program, args)) return;
  if (GuardTrustedRun) GuardTrustedRun(true);
  // The result is kept rather than acted on at once, because the trust has to be withdrawn after a
  // failed start too. Withdrawing it right after the call works because StartTrustedProgram
  // returns only when the process has been created.
  const bool started = TrustedStart && TrustedStart(program, args);
  // The trust covers only what starts now.
  if (GuardTrustedRun) GuardTrustedRun(false);
  if (!started) AddToLog("$YTK0283: " + program + " cannot be started", 10);
}

void TMain::DriverInstallClick() {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // An unset hook counts as failure 1. Success is told in a message, a failure only in the log,
  // with its number.
  const int32_t result = DriverInstall ? DriverInstall() : 1;
  // The earlier cursor comes back before the message opens, or the hourglass would stand over a
  // box that waits for the user.
  SetCursor(old);
  if (result == 0)
    TransMessageDlg("$YTK0236", mtInformation, mbOK, 0);
  else
    AddToLog("$YTK3314 " + std::to_string(result), kLogError);
  UpdateControls();
}

void TMain::DriverRemoveClick(bool withUnload) {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // Unlike the installation, an unset hook counts as 0 here. Each result is shown in a message,
  // worded by DriverRemovalText.
  const int32_t result = DriverRemove ? DriverRemove(withUnload) : 0;
  SetCursor(old);
  TransMessageDlg(DriverRemovalText(result), mtInformation, mbOK, 0);
  UpdateControls();
}

void TMain::SelectDrives(int tag) {
  // Other tags give 0, which is also the value of DRIVE_UNKNOWN; the return below keeps drives of
  // unknown type from being checked for such a tag.
  const uint32_t wanted = tag == 1 ? DRIVE_FIXED : tag == 2 ? DRIVE_CDROM : tag == 3 ? DRIVE_REMOVABLE : 0;
  if (!wanted || !DriveType) return;
  // Matching drives are checked in addition to what is checked already, and nothing is cleared, so
  // using two of the items adds up. The path is normalised first because GetDriveTypeA expects a
  // root with its backslash, such as "C:\".
  for (TTreeNode* root : QShellTreeView->Roots())
    if (DriveType(NormalizeFolderPath(QShellTreeView->GetNodePath(root))) == wanted) root->SetStateIndex(csChecked);
}

void TMain::AddFolderClick() {
  const std::string answer = Trim(InputBox(TranslateStr("$YTK0226"), TranslateStr("$YTK0883:"), ""));
  if (answer.empty()) return;
  TTreeNode* node = QShellTreeView->FindNodeByPath(answer);
  // A folder the tree cannot find is passed over without a message.
  if (!node) return;
  // The order matters: the folder and its children get their marks first, and only then is the
  // parent's state worked out from the new situation.
  node->SetStateIndex(csChecked);
  QShellTreeView->SetChildrenState(node, csChecked);
  RecalcParentState(node->Parent());
}

void TMain::ThisFolderOnlyClick() {
  TTreeNode* node = QShellTreeView->Selected();
  if (!node) return;
  // Unlike AddFolderClick, this hands no state to the children: the mark covers the folder alone.
  // The parent's state still has to be worked out again, after the mark is set.
  node->SetStateIndex(csThisFolderOnly);
  RecalcParentState(node->Parent());
}

void TMain::HelpLabelClick(int tag) {
  const std::string topic = HelpLabelTopic(tag);
  // Both an unknown tag and an unset hook make the click do nothing.
  if (!topic.empty() && HelpTopic) HelpTopic(topic);
}

void TMain::RunSystemTool(const std::string& exeName, const std::string& params) {
  // By full path: the program's own folder is searched first for a bare name.
  const std::string path = SystemToolPath(exeName);
  // A tool that is in none of the folders is logged and not tried by its bare name.
  if (path.empty()) {
    AddToLog(exeName + ": not found in the system folders", 10);
    return;
  }
  if (RunTool) RunTool(path, params);
}

}  // namespace ytk::app
