// The main window.
#include "app/mainwindow/Unit1.h"

#include <windows.h>

#include "app/mainwindow/uAboutDLG.h"
#include "app/update/uAutoUpdate.h"
#include "app/shared/uGUIShared.h"
#include "app/startup/uProgramFolder.h"
#include "app/scan/uScanRun.h"
#include "core/files/qWorkFile.h"
#include "core/files/qWorkPath.h"
#include "core/runtime/qBinding.h"
#include "core/system/qHelpTopic.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/security/wintrust.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qUpdateRecord.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/drivers/qYTKDriverRK.h"
#include "engine/qAVKernel.h"
#include "engine/setup/qEngineSetup.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "script/qUserScripting.h"

namespace ytk::app {

using namespace forms;

namespace {

// The help viewer's "close every window" command.
constexpr UINT kHhCloseAll = 0x0012;
constexpr int kNarrowScreen = 650;
constexpr int kDesignMinWidth = 700, kDesignMinHeight = 475;
constexpr int kStartClientHeight = 700, kLogTop = 534, kStatusBarRoom = 24;

const char* const kLevelNames[] = {"$YTK1152", "$YTK0427", "$YTK1047", "$YTK0381"};

std::string ThisProgramFile() {
  return GetModuleFileNameN();
}

std::string SystemLocaleLanguageId() {
  char buf[21] = {};
  if (!GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ILANGUAGE, buf, 20)) return std::string();
  return Trim(buf);
}

}  // namespace

void UpdateFileMaskControls(TRadioGroup& fileTypes, TCheckBox& include, TEdit& includeEdit, TCheckBox& exclude,
                            TEdit& excludeEdit) {
  if (fileTypes.ItemIndex() == 1) {
    include.SetChecked(false);
    include.SetEnabled(false);
  } else {
    include.SetEnabled(true);
  }
  includeEdit.SetEnabled(include.Checked());
  excludeEdit.SetEnabled(exclude.Checked());
}

SIZE MainWindowMinimumSize(int screenWidth, int screenHeight) {
  if (screenWidth < kNarrowScreen) return SIZE{screenWidth - 10, screenHeight - 10};
  return SIZE{kDesignMinWidth, kDesignMinHeight};
}

TMain::TMain(const TMainStart& start) : TMainWindow(nullptr, "Main") {
  SetCaption("$YTK0063");
  HelpKeyword = "t_main_1";
  Position = TFormPosition::ScreenCenter;
  CreateMenus();
  CreateControls();
  CreateScriptControls();
  // Once the menu bar takes its line. The log takes what the settings leave of the height, some
  // ten lines, and every pixel the window grows by.
  SetClientSize(980, kStartClientHeight);
  // Anchors count from the client size they were set at: the log view's, set while the form
  // still had its first size, would stretch it over the status bar.
  LogMemo->SetBounds(8, kLogTop, 964, kStartClientHeight - kLogTop - kStatusBarRoom);
  LogMemo->SetAnchors(akLeft | akTop | akRight | akBottom);
  GuardActive = [] { return IsYTKGuardActive(); };
  RootkitDriverReady = [] { return Ctx().DriverRK && Ctx().DriverRK->IsDriverReady(); };

  // 1. Help: the topic of the active form.
  Application().OnHelp = [](const std::string& keyword) {
    ShowHelpTopic(keyword);
    return true;
  };
  // 3. The updater does not exist in this build: its commands stay off.
  sbAutoUpdate->SetEnabled(false);
  mmAutoUpdate->SetEnabled(false);
  mmHelp1->SetEnabled(false);
  mmHelp2->SetEnabled(false);
  // 4, 5. Log of the GUI thread.
  Ctx().StopFlag = 0;
  InitLogSystem();
  if (GUIShared) QShellTreeView->SetStateImages(GUIShared->ilStateImageList);
  ShortLog = false;
  if (TLogger* log = Ctx().Logger.get()) {
    log->SetOnDebugLog([](const std::string& text) { AddToLog("[DEBUG]>" + text, 11); });
    log->SetOnLog([this](const std::string& text, int32_t level) {
      if (textsLoaded_)
        LogMemoAdd(text, level);
      else
        earlyLines_.emplace_back(text, level);
    });
    log->SetOnLogList([this](std::vector<std::string>& list) { ReportLogLines(list); });
  }
  // 6. Folders.
  const std::string exe = start.ExeName.empty() ? ThisProgramFile() : start.ExeName;
  const std::string programFolder = ExtractFilePath(exe);
  ProgramDir = programFolder;
  TRemovalSettings& removal = RemovalSettings();
  removal.ProgramFolderLower = AnsiLowerCase(programFolder);
  BaseFolder = programFolder + "BASE\\";
  // The system's temporary folder, not the one the user's TEMP names: that is the user's to
  // point anywhere, and the program makes no folder there.
  TempFolder = MachineTempFolder();
  // The program folder steers an administrator process: what anyone but the administrators
  // could have put there (bases and the code library, the profile, the language settings with
  // their translation file, the update settings with their key) is not used when they can.
  // The user who unpacked the package into a folder of their own counts too: unelevated
  // malware runs as that user.
  const std::string openObject =
      FirstOpenProgramObject(exe, ProgramFolderSecurityReader ? ProgramFolderSecurityReader : ReadObjectSecurity);
  ProgramFolderOpen = !openObject.empty();
  // Stores, backups and unpacked copies are read back and acted on later: in a folder others
  // can change they could be planted or led elsewhere by a link, so they go to a folder of the
  // program's own, made new for this run with access for the administrators only.
  UnpackedRoot = ProgramFolderOpen ? WorkFolder() : programFolder;
  if (removal.WorkFolderRoot.empty()) removal.WorkFolderRoot = ProgramFolderOpen ? UnpackedRoot : programFolder;
  SetBaseFolderRefused(ProgramFolderOpen);
  // Only a verified update's record makes a file of the base folder count as installed.
  SetUpdateRecordKey(ProgramFolderOpen ? std::string() : UpdatePublicKey());
  // 7. Language.
  const TIniText loc = ProgramFolderOpen ? TIniText() : TIniText::FromFile(WithExtension(exe, ".loc"));
  const TLanguageChoice language = ChooseAvailableLanguage(
      start.Params, loc, start.LocaleLanguageId.empty() ? SystemLocaleLanguageId() : start.LocaleLanguageId,
      [](const std::string& code) { return TTranslate(BaseFolder).LoadLanguage(code); });
  LanguageCodeChosen = language.Code;
  Language = ReadLanguageSettings(loc, LanguageCodeChosen);
  FontName = Language.FontName;
  Charset = Language.Charset;
  keepLogSource_ = CharsetCodePage(Charset) != 0 && CharsetCodePage(Charset) != AnsiCodePage();
  logSourceFirst_ = static_cast<size_t>(LogMemo->LineCount());
  if (Language.ThreadLocale >= 0) SetThreadLocale(static_cast<LCID>(Language.ThreadLocale));
  // 8. Every engine object of this thread.
  InitThreadKernel(LanguageCodeChosen, 0);
  // The language base is in: what the engine said while it was made gets its texts now, before
  // a translation file (which may be unreadable) takes over the ones after.
  textsLoaded_ = true;
  for (const auto& [text, level] : earlyLines_) LogMemoAdd(text, level);
  earlyLines_.clear();
  if (!language.Note.empty()) AddToLog(language.Note, kLogWarning);
  // 9. A plain translation file replaces the language base.
  if (!Language.TxtLocDB.empty()) {
    // A bare name is a file of the program folder, as the package ships its own.
    const std::string& named = Language.TxtLocDB;
    const std::string file =
        named.find_first_of("\\/:") == std::string::npos ? programFolder + named : named;
    if (!TxtLocTable.Load(file)) {
      // The language base's texts stay: an empty table would turn every later line into its key.
      AddToLog("$YTK4005 " + file, 10);
    } else if (auto* dict = dynamic_cast<TTranslate*>(Ctx().Translate)) {
      dict->SetOnTranslate([this](const std::string& text, std::string& result) { result = TxtLocTable.Translate(text); });
    }
  }
  // Said once the texts are there. The controls Windows draws take their texts by the system's
  // page, so a language written in another one is named here, in the log, which draws it right.
  if (auto* dict = dynamic_cast<TTranslate*>(Ctx().Translate)) {
    bool beyondAscii = false;
    std::string text;
    for (uint32_t n = 0; n <= 9999 && !beyondAscii; ++n)
      if (dict->FindText(static_cast<uint16_t>(n), text))
        for (char c : text) beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
    const std::string mismatch = CodePageMismatchLine(Language.Charset, AnsiCodePage(), beyondAscii);
    if (!mismatch.empty()) AddToLog(mismatch, kLogWarning);
  }
  // The text helpers fold and split by character on such a page, but not every path search of
  // the program does: a trail byte 5C there is taken for a "\\".
  if (AnsiPageIsDoubleByte()) AddToLog("$YTK7300 " + std::to_string(AnsiCodePage()), kLogWarning);
  if (ProgramFolderOpen) {
    AddToLog("$YTK3100 " + openObject, 2);
    AddToLog("$YTK5409", 2);
    if (removal.WorkFolderRoot.empty()) AddToLog("$YTK7845", kLogError);
    else AddToLog("$YTK7843 " + removal.WorkFolderRoot, 2);
  }
  // 11. The thread's script object, with the window's host commands and settings texts.
  InitUserScript();
  InstallScriptHandlers();
  // 12, 13.
  BindNtdllApi();
  mmCheckWintrust->SetEnabled(WinTrustAvailable());
  Application().HintHidePause = 10000;
  // 14. The unpacker of this thread.
  if (TYTKDecompress* d = Ctx().Decompress) {
    d->SetTempFolder(TempFolder);
    d->SetOnLog([](const std::string& text, int32_t level) { AddToLog(text, level); });
    d->BombCheck = true;
    if (!d->RarUnavailable.empty()) AddToLog("$YTK7400 " + d->RarUnavailable, kLogWarning);
  }
  // The engine's pause before each item keeps this window answering, so Stop ends it at once;
  // other threads just sleep.
  const DWORD windowThread = GetCurrentThreadId();
  SleepBeforeItemWait = [windowThread](int32_t ms) {
    if (GetCurrentThreadId() == windowThread)
      WaitAnsweringWindows(ms);
    else
      Sleep(static_cast<DWORD>(ms));
  };
  // 15. A small screen: the window may shrink to it.
  const SIZE least = MainWindowMinimumSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  MinWidth = least.cx;
  MinHeight = least.cy;
  // 16. Closing goes through the program's own quit path only.
  MessageFilter = [this](TForm&, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    return FilterWindowProc(msg, wp, lp, result);
  };
  // 17.
  ExtractArchiveItems = false;
  ScanStartTick = 0;
  ScanRunning = false;
  // 18. Where the script object's quarantine copies go (today's folder).
  if (TYtkUserScript* script = MainUserScript())
    script->SetQuarantineFolder(GetWorkFolder(removal, "Quarantine", false));
  // 19, 20. The scan area and the defaults.
  FillDriveTree();
  for (TComboBox* b : {cbModeVirus, cbModeAdvWare, cbModeSpy, cbModePornWare}) b->SetItemIndex(1);
  cbModeHackTools->SetItemIndex(0);
  cbModeRiskWare->SetItemIndex(0);
  rgFileTypes->SetItemIndex(0);
  tbEvLevel->SetPosition(1);
  // 21. The self-guard when the command line asks for it.
  if (WantsSelfGuard(start.Params)) StartYTKGuard();
  // 22, 23.
  UpdateControls();
  mmServiceView->SetEnabled(IsWindowsNT());
  mmKernelModules->SetEnabled(IsWindowsNT());
  cbCheckNTFSStream->SetEnabled(IsWindowsNT());
  // 24. Failures show later in the features that need the right.
  for (const char* p : {"SeDebugPrivilege", "SeLoadDriverPrivilege", "SeBackupPrivilege", "SeRestorePrivilege",
                        "SeShutdownPrivilege", "SeTakeOwnershipPrivilege"})
    EnablePrivilege(p, true);
  // 25, 26.
  IncludeMasks.clear();
  ExcludeMasks.clear();
  ExtraScanFiles.clear();
  TranslateForm(*this);
  FormResize();  // the status panels measured in the language chosen
  mmFile->SetCaption(TranslateStr("$YTK1109"));
  mmService->SetCaption(TranslateStr("$YTK0945"));
  mmHelp->SetCaption(TranslateStr("$YTK1041"));
  UpdateControls();  // the level label in the language
  // Repairs and several checks need the rights the manifest asks for; a run without them says
  // so first, before anything it finds or fails to change.
  RunsAsAdmin = start.IsAdmin ? start.IsAdmin() : IsUserAdmin();
  if (!RunsAsAdmin) AddToLog("$YTK5510", kLogError);
  // 27. The two bases start-up needs; the others load when a scan starts. Without the
  // container no base loads at all, which the bases themselves do not count as a failure.
  ByteView container;
  if (!GetContainerBytes(&container)) {
    AddToLog("$YTK0677 $YTK3103 " + exe, 10);
    ScanFailed = true;
  }
  if (TFileSignCheck* fc = Ctx().FileSignCheck; fc && !fc->LoadBases()) {
    AddToLog("$YTK0677 " + fc->LoadErrors, 10);
    ScanFailed = true;  // without the known-files base no scan can run
  }
  if (TParserAR* ar = Ctx().ParserAR; ar && !ar->LoadBase()) AddToLog("$YTK0677 " + ar->ErrorText, 10);
}

TMain::~TMain() { FormDestroy(); }

void TMain::CreateMenus() {
  MainMenu1 = new TMainMenu(this, "MainMenu1");
  mmFile = new TMenuItem(MainMenu1, "mmFile", "$YTK1109");
  CreateFileMenuRunItems();  // Start, Pause, Stop, the log commands (uMainLog.cpp)
  CreateFileMenuTools();     // the tools, deleting a file, the profiles (uMainCommands.cpp)
  mmExit = new TMenuItem(mmFile, "mmExit", "$YTK0195");
  mmExit->OnClick = [this](TMenuItem&) { Exit(); };
  mmService = new TMenuItem(MainMenu1, "mmService", "$YTK0945");
  CreateServiceMenuTools();  // the managers, the system's tools, the file checks (uMainCommands.cpp)
  new TMenuItem(mmService, "N1", "-");
  mmSG = new TMenuItem(mmService, "mmSG", "YTKGuard");
  mmSG_TurnOn = new TMenuItem(mmSG, "mmSG_TurnOn", "$YTK0110");
  mmSG_TrustedRun = new TMenuItem(mmSG, "mmSG_TrustedRun", "$YTK0283");
  mmSG_TurnOff = new TMenuItem(mmSG, "mmSG_TurnOff", "$YTK0605");
  mmPMControl = new TMenuItem(mmService, "mmPMControl", "YTKPM");
  mmPMDriverInstall = new TMenuItem(mmPMControl, "mmPMDriverInstall", "$YTK1106");
  mmPMDriverRemove = new TMenuItem(mmPMControl, "mmPMDriverRemove", "$YTK1085");
  mmPMDriverUnloadRemove = new TMenuItem(mmPMControl, "mmPMDriverUnloadRemove", "$YTK1086");
  mmHelp = new TMenuItem(MainMenu1, "mmHelp", "$YTK1041");
  mmHelp1 = new TMenuItem(mmHelp, "mmHelp1", "$YTK1041");
  mmHelp2 = new TMenuItem(mmHelp, "mmHelp2", "$YTK1010");
  N4 = new TMenuItem(mmHelp, "N4", "$YTK0529");
  N4->OnClick = [](TMenuItem&) { ShowAbout(); };
  SetMenu(MainMenu1);

  pmDirTreeMenu = new TPopupMenu(this, "pmDirTreeMenu");
  mmRefresh = new TMenuItem(pmDirTreeMenu, "mmRefresh", "$YTK0544");
  mmRefresh->SetShortCut(ShortCut(VK_F5, 0));
  mmRefresh->OnClick = [this](TMenuItem&) { FillDriveTree(); };

  pmYTKTrayMenu = new TPopupMenu(this, "pmYTKTrayMenu");
  pmShow = new TMenuItem(pmYTKTrayMenu, "pmShow", "$YTK0891");
  pmShow->SetDefault(true);
  pmShow->OnClick = [this](TMenuItem&) { RestoreFromTray(); };
  pmStart = new TMenuItem(pmYTKTrayMenu, "pmStart", "$YTK0882");
  pmStart->OnClick = [this](TMenuItem&) { mbStart->Click(); };
  pmPause = new TMenuItem(pmYTKTrayMenu, "pmPause", "$YTK0699");
  pmPause->OnClick = [this](TMenuItem&) {
    if (mbPause->Enabled()) mbPause->Click();
  };
  pmStop = new TMenuItem(pmYTKTrayMenu, "pmStop", "$YTK1053");
  pmStop->SetEnabled(false);
  pmStop->OnClick = [this](TMenuItem&) {
    if (mbStop->Enabled()) mbStop->Click();
  };
  pmExit = new TMenuItem(pmYTKTrayMenu, "pmExit", "$YTK0195");
  pmExit->OnClick = [this](TMenuItem&) {
    if (TransMessageDlg("$YTK0244", mtConfirmation, mbYesNo, 0) == mrYes) mmExit->Click();
  };
  RxTrayIcon = new TTrayIcon(this, "RxTrayIcon");
  RxTrayIcon->SetHint("$YTK0063");
  RxTrayIcon->SetIcon(LoadIconA(nullptr, IDI_APPLICATION));
  RxTrayIcon->PopupMenu = pmYTKTrayMenu;
  RxTrayIcon->OnClick = [this](TTrayIcon&) { RestoreFromTray(); };
}

void TMain::CreateControls() {
  QShellTreeView = new TQShellTreeView(this, "QShellTreeView");
  QShellTreeView->SetBounds(8, 8, 200, 518);
  QShellTreeView->PopupMenu = pmDirTreeMenu;
  QShellTreeView->OnTreeNodeStateIconClick = [this](TQCheckTreeView&, TTreeNode& node) { TreeStateIconClick(node); };
  // The subfolders of a this-folder-only node start unchecked.
  QShellTreeView->OnNewTreeNodeSetState = [](TQShellTreeView&, TTreeNode&, TTreeNode&, int& state) {
    if (state == csThisFolderOnly) state = csUnchecked;
  };
  auto refresh = [this](TControl&) { UpdateControls(); };

  // Files and archives.
  gbFiles = new TGroupBox(this, "gbFiles");
  gbFiles->SetBounds(216, 4, 340, 270);
  rgFileTypes = new TRadioGroup(gbFiles, "rgFileTypes", "$YTK1064");
  rgFileTypes->SetBounds(8, 14, 324, 84);
  rgFileTypes->SetItems({"$YTK0790", "$YTK0158", "$YTK1127"});
  rgFileTypes->OnClick = refresh;
  cbIncludeFiles = new TCheckBox(gbFiles, "cbIncludeFiles", "$YTK0107:");
  cbIncludeFiles->SetBounds(8, 104, 150, 20);
  cbIncludeFiles->OnClick = refresh;
  edIncludeFiles = new TEdit(gbFiles, "edIncludeFiles");
  edIncludeFiles->SetBounds(162, 103, 170, 21);
  cbExcludeFiles = new TCheckBox(gbFiles, "cbExcludeFiles", "$YTK0313:");
  cbExcludeFiles->SetBounds(8, 130, 150, 20);
  cbExcludeFiles->OnClick = refresh;
  edExcludeFiles = new TEdit(gbFiles, "edExcludeFiles");
  edExcludeFiles->SetBounds(162, 129, 170, 21);
  cbRepGood = new TCheckBox(gbFiles, "cbRepGood", "$YTK0624");
  cbRepGood->SetBounds(8, 156, 324, 20);
  cbRepGood->OnClick = refresh;
  cbRepGoodCheck = new TCheckBox(gbFiles, "cbRepGoodCheck", "$YTK0846");
  cbRepGoodCheck->SetBounds(24, 178, 308, 20);
  cbCheckNTFSStream = new TCheckBox(gbFiles, "cbCheckNTFSStream", "$YTK0842");
  cbCheckNTFSStream->SetBounds(8, 200, 324, 20);
  cbCheckNTFSStream->SetChecked(true);
  cbCheckArchives = new TCheckBox(gbFiles, "cbCheckArchives", "$YTK0839");
  cbCheckArchives->SetBounds(8, 222, 324, 20);
  cbCheckArchives->SetChecked(true);
  cbCheckArchives->OnClick = refresh;
  cbMaxArcSize = new TCheckBox(gbFiles, "cbMaxArcSize", "$YTK0483");
  cbMaxArcSize->SetBounds(24, 244, 240, 20);
  cbMaxArcSize->SetChecked(true);
  seMaxArcSize = new TSpinEdit(gbFiles, "seMaxArcSize", 1, 100);
  seMaxArcSize->SetBounds(268, 243, 64, 21);
  seMaxArcSize->SetValue(10);

  // Heuristic sensitivity.
  gbHeuristic = new TGroupBox(this, "gbHeuristic");
  gbHeuristic->SetBounds(216, 280, 340, 112);
  tbEvLevel = new TTrackBar(gbHeuristic, "tbEvLevel", true);
  tbEvLevel->SetBounds(8, 14, 34, 92);
  tbEvLevel->SetRange(0, 3);
  tbEvLevel->OnChange = refresh;
  lbEvLevel = new TLabel(gbHeuristic, "lbEvLevel");
  lbEvLevel->SetBounds(50, 30, 280, 16);
  TFont bold = lbEvLevel->Font();
  bold.Bold = true;
  lbEvLevel->SetFont(bold);
  cbExtEv = new TCheckBox(gbHeuristic, "cbExtEv", "$YTK0901");
  cbExtEv->SetBounds(50, 60, 282, 20);
  sbAutoUpdate = new TButton(this, "sbAutoUpdate", "$YTK0550");
  sbAutoUpdate->SetBounds(216, 400, 180, 25);

  // Stages.
  gbStages = new TGroupBox(this, "gbStages");
  gbStages->SetBounds(564, 4, 408, 256);
  struct Box {
    TCheckBox** box;
    const char* name;
    const char* caption;
    int indent;
    bool on;
  } const stages[] = {
      {&cbCheckRootKit, "cbCheckRootKit", "$YTK0210", 0, true},
      {&cbAntiRootKitSystemUser, "cbAntiRootKitSystemUser", "$YTK0077", 16, false},
      {&cbAntiRootKitSystemKernel, "cbAntiRootKitSystemKernel", "$YTK0076", 16, false},
      {&cbCheckProcess, "cbCheckProcess", "$YTK0840 ", 0, true},
      {&cbCheckLSP, "cbCheckLSP", "$YTK0841", 0, true},
      {&cbAutoRepairLSP, "cbAutoRepairLSP", "$YTK0042", 16, false},
      {&cbKeyloggerSearch, "cbKeyloggerSearch", "$YTK0761", 0, true},
      {&cbSearchTrojanPorts, "cbSearchTrojanPorts", "$YTK0772", 0, false},
      {&cbEvSysCheck, "cbEvSysCheck", "$YTK1150 ", 0, true},
      {&cbEvSysIPU, "cbEvSysIPU", "$YTK0773", 0, true},
      {&cbAutoFixSysProblems, "cbAutoFixSysProblems", "$YTK1633", 0, false},
  };
  int y = 14;
  for (const Box& b : stages) {
    *b.box = new TCheckBox(gbStages, b.name, b.caption);
    (*b.box)->SetBounds(8 + b.indent, y, 392 - b.indent, 20);
    (*b.box)->SetChecked(b.on);
    y += 21;
  }
  TFont red = cbAntiRootKitSystemKernel->Font();
  red.Color = clRed;
  cbAntiRootKitSystemKernel->SetFont(red);
  cbCheckRootKit->OnClick = refresh;
  cbCheckLSP->OnClick = refresh;

  // Treatment.
  gbTreatment = new TGroupBox(this, "gbTreatment");
  gbTreatment->SetBounds(564, 264, 408, 262);
  cbDeleteVirus = new TCheckBox(gbTreatment, "cbDeleteVirus", "$YTK0193:");
  cbDeleteVirus->SetBounds(8, 14, 392, 20);
  cbDeleteVirus->OnClick = refresh;
  // The category words of the threat names, which are not translated.
  struct Mode {
    TComboBox** box;
    const char* name;
    TLabel** label;  // the category's help label
    const char* labelName;
    const char* category;
    const char* deleteText;
  } const modes[] = {
      {&cbModeVirus, "cbModeVirus", &lbClassVir, "lbClassVir", "Virus", "$YTK1097"},
      {&cbModeAdvWare, "cbModeAdvWare", &Label3, "Label3", "AdWare", "$YTK1097"},
      {&cbModeSpy, "cbModeSpy", &Label4, "Label4", "Spy", "$YTK1097"},
      {&cbModePornWare, "cbModePornWare", &Label8, "Label8", "PornWare", "$YTK1097"},
      {&cbModeHackTools, "cbModeHackTools", &Label5, "Label5", "HackTools", "$YTK0379"},
      {&cbModeRiskWare, "cbModeRiskWare", &Label6, "Label6", "RiskWare", "$YTK1097"},
  };
  y = 38;
  int tag = 1;  // the help topics of the categories, in this order
  for (const Mode& m : modes) {
    *m.label = new TLabel(gbTreatment, m.labelName, m.category);
    (*m.label)->SetBounds(24, y + 4, 90, 16);
    (*m.label)->Tag = tag++;
    *m.box = new TComboBox(gbTreatment, m.name, TComboStyle::DropDownList);
    (*m.box)->SetBounds(116, y, 220, 24);
    (*m.box)->SetItems({"$YTK1067", m.deleteText, "$YTK1042"});
    y += 25;
  }
  cbExtFileDelete = new TCheckBox(gbTreatment, "cbExtFileDelete", "$YTK1153");
  cbExtFileDelete->SetBounds(8, y + 2, 392, 20);
  cbExtFileDelete->SetChecked(true);
  cbInfected = new TCheckBox(gbTreatment, "cbInfected", "$YTK0373");
  cbInfected->SetBounds(8, y + 24, 392, 20);
  cbQuarantine = new TCheckBox(gbTreatment, "cbQuarantine", "$YTK0372");
  cbQuarantine->SetBounds(8, y + 46, 392, 20);

  // The scan run.
  ScanRun = std::make_unique<TScanRun>(*this);
  // The database-script stages and the clean-up steer the window as scripts do.
  ScanRun->HostCommands = [this](void* sender, int32_t kind, const std::string& command, const std::string& param,
                                 THostValue& result) { return ExecMainCommand(sender, kind, command, param, result); };
  ScanRun->SetupText = [this](const std::string& text) { OnSetupText(text); };
  mbStart = new TButton(this, "mbStart", "$YTK0882");
  mbStart->SetBounds(216, 432, 108, 25);
  mbStart->OnClick = [this](TControl&) { ScanRun->Start(); };
  mbPause = new TSpeedButton(this, "mbPause", "$YTK0699");
  mbPause->SetBounds(330, 432, 108, 25);
  mbPause->SetEnabled(false);
  mbPause->OnClick = [this](TControl&) { ScanRun->Pause(); };
  mbStop = new TButton(this, "mbStop", "$YTK1053");
  mbStop->SetBounds(444, 432, 108, 25);
  mbStop->SetEnabled(false);
  mbStop->OnClick = [this](TControl&) { ScanRun->Stop(); };
  pbScanProgress = new TProgressBar(this, "pbScanProgress");
  pbScanProgress->SetBounds(216, 464, 336, 18);
  StatusBar = new TStatusBar(this, "StatusBar");
  StatusBar->SetPanels({400, 250, 150});
  Timer1 = new TTimer(this, "Timer1", 1000);
  Timer1->OnTimer = [this](TTimer&) { ScanRun->Tick(GetTickCount()); };
  Timer1->SetEnabled(true);

  LogMemo = new TLogView(this, "LogMemo");
  LogMemo->SetBounds(8, 534, 964, 62);
  LogMemo->SetAnchors(akLeft | akTop | akRight | akBottom);
  CreateLogButtons();  // save, clear, resizing, the tree pop-up (uMainLog.cpp)
  CreateCommandControls();  // the guard and driver items, the tree's commands, help labels (uMainCommands.cpp)
}

std::vector<TComboBox*> TMain::ModeBoxes() const {
  return {cbModeVirus, cbModeAdvWare, cbModeSpy, cbModePornWare, cbModeHackTools, cbModeRiskWare};
}

void TMain::UpdateControls() {
  int level = HeuristicLevel();
  if (level >= 0 && level <= 3) lbEvLevel->SetCaption(TranslateStr(kLevelNames[level]));
  cbExtEv->SetEnabled(level == 3);
  if (!cbExtEv->Enabled()) cbExtEv->SetChecked(false);

  const bool treat = cbDeleteVirus->Checked();
  for (TComboBox* b : ModeBoxes()) b->SetEnabled(treat);
  cbInfected->SetEnabled(treat);
  cbExtFileDelete->SetEnabled(treat);

  UpdateFileMaskControls(*rgFileTypes, *cbIncludeFiles, *edIncludeFiles, *cbExcludeFiles, *edExcludeFiles);
  cbRepGoodCheck->SetEnabled(cbRepGood->Checked());
  cbMaxArcSize->SetEnabled(cbCheckArchives->Checked());
  seMaxArcSize->SetEnabled(cbCheckArchives->Checked());
  cbAutoRepairLSP->SetEnabled(cbCheckLSP->Checked());

  // Windows NT: the guard and driver menus follow the front-ends.
  const bool rootkit = cbCheckRootKit->Checked();
  cbAntiRootKitSystemUser->SetEnabled(rootkit);
  const bool guard = GuardActive && GuardActive();
  mmSG_TurnOff->SetEnabled(guard);
  mmSG_TrustedRun->SetEnabled(guard);
  mmSG_TurnOn->SetEnabled(!guard);
  const bool canInstall = Ctx().DriverRK && !(RootkitDriverReady && RootkitDriverReady());
  mmPMDriverInstall->SetEnabled(canInstall);
  mmPMDriverRemove->SetEnabled(!canInstall);
  mmPMDriverUnloadRemove->SetEnabled(!canInstall);
  if (guard) {
    cbAntiRootKitSystemKernel->SetChecked(false);
    cbAntiRootKitSystemKernel->SetEnabled(false);
  } else {
    cbAntiRootKitSystemKernel->SetEnabled(rootkit);
  }
}

void TMain::FillDriveTree() {
  QShellTreeView->BeginUpdate();
  QShellTreeView->ClearTree();
  char buf[1025] = {};
  DWORD n = GetLogicalDriveStringsA(sizeof buf - 1, buf);
  if (n > 0 && n < sizeof buf)
    for (const char* p = buf; *p; p += strlen(p) + 1) QShellTreeView->AddRootNode(p);
  QShellTreeView->EndUpdate();
}

void TMain::TreeStateIconClick(TTreeNode& node) {
  int s = node.StateIndex();
  int next = (s == csUnchecked || s == csPartly) ? csChecked : csUnchecked;
  node.SetStateIndex(next);
  QShellTreeView->SetChildrenState(&node, next);
  RecalcParentState(node.Parent());
}

bool TMain::CheckCanClose() {
  if (!(GuardActive && GuardActive())) return true;
  return TransMessageDlg("$YTK0091", mtConfirmation, mbYesNo, 0) == mrYes;
}

void TMain::Exit() {
  if (!CheckCanClose()) return;
  UnprotectOwnProcess();
  Ctx().StopFlag = 1;
  Application().ProcessMessages();
  Application().ProcessMessages();
  Sleep(100);
  Application().ProcessMessages();
  Application().ProcessMessages();
  Application().Terminate();
}

bool TMain::FilterWindowProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == kFileCountMessage) {
    ScanRun->OnFileCountProgress(wp != 0, static_cast<int64_t>(lp));
    result = 0;
    return true;
  }
  if (msg == WM_CLOSE) {
    // Whoever sends it, the window stays: the program ends only through its own quit path.
    result = 0;
    return true;
  }
  if (msg != WM_SYSCOMMAND) return false;
  switch (wp & 0xFFF0) {
    case SC_MINIMIZE:
      MinimizeToTray();
      result = 0;
      return true;
    case SC_CLOSE:
      result = 0;
      if (AnonymousMode || (GuardActive && GuardActive())) return true;
      if (CheckCanClose()) Application().Terminate();
      return true;
  }
  return false;
}

void TMain::MinimizeToTray() {
  // Without a notification area the window would be lost: it is only minimised then.
  if (RxTrayIcon->SetVisible(true))
    Hide();
  else
    ShowWindow(Handle(), SW_MINIMIZE);
}

void TMain::RestoreFromTray() {
  RxTrayIcon->SetVisible(false);
  Show();
  SetForegroundWindow(Handle());
}

void TMain::LogMemoAdd(const std::string& text, int32_t level) {
  if (ShortLog && level == 1) return;
  TColor color = clBlack;
  switch (level) {
    case 2: case 3: case 10: color = clRed; break;
    case 4: color = clGreen; break;
    case 11: color = clGray; break;
  }
  const std::string shown = TranslateStr(text);
  LogMemo->AddLine(shown, color, level);
  if (keepLogSource_) logSource_.push_back({text, LogViewLines(shown).size()});
}

void TMain::ReportLogLines(std::vector<std::string>& list) const {
  const size_t count = static_cast<size_t>(LogMemo->LineCount());
  size_t kept = logSourceFirst_;
  for (const TLogSource& s : logSource_) kept += s.Lines;
  // Only while the kept texts still match the view line for line.
  if (ThreadCtx().KeyTextPage == 0 || kept != count) {
    for (size_t i = 0; i < count; ++i) list.push_back(LogMemo->LineText(static_cast<int>(i)));
    return;
  }
  size_t line = 0;
  for (; line < logSourceFirst_; ++line) list.push_back(LogMemo->LineText(static_cast<int>(line)));
  for (const TLogSource& s : logSource_) {
    std::vector<std::string> parts = LogViewLines(TranslateStr(s.Text));
    if (parts.size() != s.Lines) {
      parts.clear();
      for (size_t k = 0; k < s.Lines; ++k) parts.push_back(LogMemo->LineText(static_cast<int>(line + k)));
    }
    list.insert(list.end(), parts.begin(), parts.end());
    line += s.Lines;
  }
}

void TMain::FormClose() {
  RxTrayIcon->SetVisible(false);
  using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  static HtmlHelpFn htmlHelp = BindProc<HtmlHelpFn>(LoadSystemLibrary("hhctrl.ocx"), "HtmlHelpA");
  if (htmlHelp) htmlHelp(nullptr, nullptr, kHhCloseAll, 0);
}

void TMain::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  RxTrayIcon->SetVisible(false);
  // The logger's events point at this window.
  if (TLogger* log = Ctx().Logger.get()) {
    log->SetOnLog(nullptr);
    log->SetOnLogList(nullptr);
  }
  if (auto* dict = dynamic_cast<TTranslate*>(Ctx().Translate)) dict->SetOnTranslate(nullptr);
  // No timer may fire into what is released below.
  for (TTimer* t : {tRunScan, tRunScript, tRunScriptI, tWatchDog}) t->SetEnabled(false);
  // The script object's handlers point at this window too; the object itself outlives it.
  if (TYtkUserScript* script = MainUserScript()) {
    script->SetCommandHandler(nullptr);
    script->SetSetupHandler(nullptr);
  }
  SleepBeforeItemWait = nullptr;
  ReleaseKernelAtClose();
  IncludeMasks.clear();
  ExcludeMasks.clear();
  exitCode_ = CurrentExitCode();
}

}  // namespace ytk::app
