#include "app/scan/uLast.h"

#include <windows.h>

#include <random>

#include "app/startup/qInternalScript.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uScanRun.h"
#include "app/startup/uProgramFolder.h"
#include "app/startup/uStartup.h"
#include "core/files/qFileNames.h"
#include "core/files/qFileWriter.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/files/qStream.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/unpack/qYTKArcKernel.h"
#include "forms/Application.h"
#include "forms/Forms.h"
#include "forms/TestHooks.h"
#include "forms/qTranslateForms.h"
#include "investigate/syscheck/uSysCheck.h"
#include "script/qUserScripting.h"

namespace ytk::app {

TStartOptions StartOptions;

namespace {

class TMainSettings : public TStartTarget {
 public:
  explicit TMainSettings(TMainWindow& m) : m_(m) {}
  forms::TCheckBox* Box(TStartCheck c) const {
    switch (c) {
      case scCheckProcess: return m_.cbCheckProcess;
      case scEvSysCheck: return m_.cbEvSysCheck;
      case scEvSysIPU: return m_.cbEvSysIPU;
      case scCheckArchives: return m_.cbCheckArchives;
      case scIncludeFiles: return m_.cbIncludeFiles;
      case scExcludeFiles: return m_.cbExcludeFiles;
      case scInfected: return m_.cbInfected;
      case scQuarantine: return m_.cbQuarantine;
      case scExtEv: return m_.cbExtEv;
      case scCheckRootKit: return m_.cbCheckRootKit;
      case scAntiRootKitSystemUser: return m_.cbAntiRootKitSystemUser;
      case scAntiRootKitSystemKernel: return m_.cbAntiRootKitSystemKernel;
      case scCheckNTFSStream: return m_.cbCheckNTFSStream;
      case scCheckLSP: return m_.cbCheckLSP;
      case scAutoRepairLSP: return m_.cbAutoRepairLSP;
      case scKeyloggerSearch: return m_.cbKeyloggerSearch;
      case scSearchTrojanPorts: return m_.cbSearchTrojanPorts;
      case scAutoFixSysProblems: return m_.cbAutoFixSysProblems;
      case scExtFileDelete: return m_.cbExtFileDelete;
      case scRepGood: return m_.cbRepGood;
      case scRepGoodCheck: return m_.cbRepGoodCheck;
      case scDeleteVirus: return m_.cbDeleteVirus;
      default: return nullptr;
    }
  }
  bool GetCheck(TStartCheck c) const override {
    if (c == scExtractArchiveItems) return m_.ExtractArchiveItems;
    if (c == scShortLog) return m_.ShortLog;
    forms::TCheckBox* b = Box(c);
    return b && b->Checked();
  }
  void SetCheck(TStartCheck c, bool v) override {
    if (c == scExtractArchiveItems) {
      m_.ExtractArchiveItems = v;
    } else if (c == scShortLog) {
      m_.ShortLog = v;
    } else if (forms::TCheckBox* b = Box(c)) {
      b->SetChecked(v);
    }
  }
  forms::TComboBox* Mode(TStartNumber n) const {
    switch (n) {
      case snModeVirus: return m_.cbModeVirus;
      case snModeAdvWare: return m_.cbModeAdvWare;
      case snModeSpy: return m_.cbModeSpy;
      case snModePornWare: return m_.cbModePornWare;
      case snModeRiskWare: return m_.cbModeRiskWare;
      case snModeHackTools: return m_.cbModeHackTools;
      default: return nullptr;
    }
  }
  int32_t GetNumber(TStartNumber n) const override {
    if (n == snMaxArcSize) return m_.seMaxArcSize->Value();
    if (n == snFileTypes) return m_.rgFileTypes->ItemIndex();
    if (n == snEvLevelPosition) return m_.tbEvLevel->Position();
    forms::TComboBox* c = Mode(n);
    return c ? c->ItemIndex() : 0;
  }
  void SetNumber(TStartNumber n, int32_t v) override {
    if (n == snMaxArcSize) {
      m_.seMaxArcSize->SetValue(v);
    } else if (n == snFileTypes) {
      m_.rgFileTypes->SetItemIndex(v);
    } else if (n == snEvLevelPosition) {
      m_.tbEvLevel->SetPosition(v);
    } else if (forms::TComboBox* c = Mode(n)) {
      c->SetItemIndex(v);
    }
  }
  std::string GetText(TStartText t) const override {
    return (t == stIncludeFiles ? m_.edIncludeFiles : m_.edExcludeFiles)->Text();
  }
  void SetText(TStartText t, const std::string& v) override {
    (t == stIncludeFiles ? m_.edIncludeFiles : m_.edExcludeFiles)->SetText(v);
  }
  void SelectDrives(bool hdd, bool cdrom, bool fdd) override {
    for (TTreeNode* root : m_.QShellTreeView->Roots()) {
      const std::string path = m_.QShellTreeView->GetNodePath(root) + "\\";
      const UINT type = GetDriveTypeA(path.c_str());
      if ((hdd && type == DRIVE_FIXED) || (cdrom && type == DRIVE_CDROM) || (fdd && type == DRIVE_REMOVABLE))
        app::SetTreePath(m_, path, true);
    }
  }
  TScanTarget SetTreePath(const std::string& path, bool checked) override { return app::SetTreePath(m_, path, checked); }
  TScanTarget AddScanFile(const std::string& path) override { return app::AddScanFile(m_, path); }
  std::vector<std::string> CheckedFolders() const override {
    std::vector<std::string> out;
    for (const auto& f : SplitText(GetScanPathList(m_), ";"))
      if (!f.empty()) out.push_back(f);
    return out;
  }

 private:
  TMainWindow& m_;
};

void ReadOptions(TMainWindow& main, TStartOptions& o) {
  o.ScanYTKFolders = main.ScanYTKFolders;
  o.ScanSleepMs = main.Scan().ScanSleepMs;
  const TRemovalSettings& removal = RemovalSettings();
  o.QrOnlyEXE = removal.QrOnlyEXE;
  o.EncryptedQR = removal.EncryptedQR;
  o.XMLBase64Mode = XMLBase64Mode;
  o.ComputerNameLevel = removal.AddComputerNameFolder;
  o.AnonymousMode = AnonymousMode;
  o.SHA1 = SHA1Mode;
  o.SignCheck = SignCheckMode;
  o.WinTrustLevel = WinTrustLevel;
  o.KHM = HunterMask;
  o.QuarantineBaseFolder = removal.WorkFolderRoot;
  o.TempFolder = TempFolder;
  o.RegistryExtraAccess = RegistryExtraAccess;
  o.VirtualStore = ScriptVirtualStore;
  o.SaveIPToLog = SysCheckSaveIPToLog;
  o.SpoolLogFile.reset();
  o.MissingScanTargets = 0;
  o.BackupEnabled.reset();
  o.Wow64Redirection.reset();
  o.PriorityClass.reset();
  o.TempFolderSet = false;
  if (Ctx().FileSignCheck) o.GoodCheckMode = Ctx().FileSignCheck->CheckFlags;
  if (Ctx().Decompress) o.ArcDefPWD = Ctx().Decompress->DefaultPassword;
}

// The stores and backups are read back and acted on later, so they go to a folder others
// cannot change only: the nearest folder of the path that exists is judged as the program
// folder is, and what is missing below it is made without following a link.
void UseQuarantineBaseFolder(const std::string& folder) {
  const std::string wanted = NormalizeFolderPath(folder);
  std::string existing = NormalizePathNoTrailingSlash(wanted);
  while (!existing.empty() && GetFileAttributesN(existing) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = existing.find_last_of('\\');
    existing = cut == std::string::npos || cut <= 2 ? std::string() : existing.substr(0, cut);
  }
  const TObjectSecurity s = existing.empty()              ? TObjectSecurity()
                            : ProgramFolderSecurityReader ? ProgramFolderSecurityReader(existing)
                                                          : ReadObjectSecurity(existing);
  if (existing.empty() || s.Read != TObjectSecurity::TRead::kRead || OpenToOthers(s)) {
    AddToLog("$YTK7844 " + (existing.empty() ? folder : existing), kLogWarning);
    return;
  }
  if (!ForceWorkFolderBelow(existing, wanted)) return;
  RemovalSettings().WorkFolderRoot = wanted;
}

void WriteOptions(TMainWindow& main, const TStartOptions& o) {
  TRemovalSettings& removal = RemovalSettings();
  removal.QrOnlyEXE = o.QrOnlyEXE;
  removal.EncryptedQR = o.EncryptedQR;
  XMLBase64Mode = o.XMLBase64Mode;
  removal.AddComputerNameFolder = o.ComputerNameLevel;
  SHA1Mode = o.SHA1;
  SignCheckMode = o.SignCheck;
  WinTrustLevel = o.WinTrustLevel;
  HunterMask = o.KHM;
  if (!SameText(NormalizeFolderPath(o.QuarantineBaseFolder), NormalizeFolderPath(removal.WorkFolderRoot)))
    UseQuarantineBaseFolder(o.QuarantineBaseFolder);
  RegistryExtraAccess = o.RegistryExtraAccess;
  ScriptVirtualStore = o.VirtualStore;
  SysCheckSaveIPToLog = o.SaveIPToLog;
  main.ScanYTKFolders = o.ScanYTKFolders;
  main.Scan().ScanSleepMs = o.ScanSleepMs;
  // The same delay for the engine: the known-files check, the quarantine copy, the batch runs.
  SleepScanTime = o.ScanSleepMs;
  if (o.AnonymousMode && !AnonymousMode) {
    AnonymousMode = true;
    main.SetCaption("");
    forms::Application().Title.clear();
  }
  if (Ctx().FileSignCheck) Ctx().FileSignCheck->SetCheckFlags(static_cast<uint8_t>(o.GoodCheckMode));
  if (Ctx().Decompress) Ctx().Decompress->DefaultPassword = o.ArcDefPWD;
  if (o.TempFolderSet) {
    TempFolder = o.TempFolder;
    TryForceDirectories(TempFolder);
    if (Ctx().Decompress) Ctx().Decompress->SetTempFolder(TempFolder);
  }
  // Counted for the next scan, not for the session: a later scan was not asked for them.
  main.Scan().MissingTargets += o.MissingScanTargets;
  if (o.SpoolLogFile) {
    const bool newFile = !o.SpoolLogFile->empty() && !SameText(*o.SpoolLogFile, ThreadCtx().SpoolLogFile);
    InstallSpoolFileWriter();
    ThreadCtx().SpoolLogFile = *o.SpoolLogFile;
    // What was logged before the file was named (the parameters' own lines, the program
    // folder, the language) belongs in it too.
    if (newFile)
      for (const std::string& line : main.LogMemo->Lines()) WriteToSpoolLog(line);
  }
  // Only a script object with a backup engine has recording to switch.
  if (o.BackupEnabled)
    if (TYtkUserScript* s = MainUserScript(); s && s->BackupEngine) s->BackupEngine->Enabled = *o.BackupEnabled;
  if (o.PriorityClass)
    SetPriorityClass(GetCurrentProcess(), *o.PriorityClass < 0 ? IDLE_PRIORITY_CLASS : HIGH_PRIORITY_CLASS);
  // Wow64Redirection: a 64-bit process has no file-system redirection to switch.
}

}  // namespace

void ApplyParamsToMain(TMainWindow& main, const std::vector<std::string>& items, TApplyMode mode,
                       const std::string& programDir) {
  TMainSettings target(main);
  ReadOptions(main, StartOptions);
  StartOptions.ProgramDir = programDir;
  ApplyParams(items, target, StartOptions, mode);
  WriteOptions(main, StartOptions);
}

void ApplyParamString(TMainWindow& main, const std::string& text, const std::string& programDir) {
  ApplyParamsToMain(main, {Trim(text)}, TApplyMode::NamedKeysOnly, programDir);
  main.UpdateControls();
}

void SaveParams(TMainWindow& main, std::vector<std::string>& lines) {
  TMainSettings target(main);
  SaveParams(static_cast<const TStartTarget&>(target), lines);
}

namespace {

// A file or folder as the user named it ("" when it is not there).
DWORD PathAttributes(const std::string& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesN(path);
}

}  // namespace

TScanTarget SetTreePath(TMainWindow& main, const std::string& path, bool checked) {
  const std::string folder = ExpandFolderMacros(path);
  TTreeNode* node = main.QShellTreeView->FindNodeByPath(folder);
  if (!node) {
    const DWORD attr = PathAttributes(folder);
    if (attr == INVALID_FILE_ATTRIBUTES) return TScanTarget::kMissing;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? TScanTarget::kNotInTree : TScanTarget::kWrongKind;
  }
  // A folder left out of a checked one leaves its parents partly checked; the window scans no
  // file of such a parent itself, but the parameters asked for every file of the parents but
  // those in the folder left out: the parents' own files are scanned all the same.
  std::vector<TTreeNode*> parents;  // innermost first
  if (!checked)
    for (TTreeNode* p = node->Parent(); p && p->StateIndex() == csChecked; p = p->Parent()) parents.push_back(p);
  const int state = checked ? csChecked : csUnchecked;
  node->SetStateIndex(state);
  main.QShellTreeView->SetChildrenState(node, state);
  main.RecalcParentState(node->Parent());
  for (TTreeNode* p : parents) {
    main.Scan().KeepOwnFiles(NormalizeFolderPath(main.QShellTreeView->GetNodePath(p)));
    // Its only subfolder left out: the parent is left with its own files.
    if (p->StateIndex() == csUnchecked) {
      p->SetStateIndex(csThisFolderOnly);
      main.RecalcParentState(p->Parent());
    }
  }
  return TScanTarget::kTaken;
}

TScanTarget AddScanFile(TMainWindow& main, const std::string& path) {
  std::string p;
  for (char c : path)
    if (c != '"') p += c;
  p = Trim(p);
  if (p.empty()) return TScanTarget::kMissing;
  const DWORD attr = PathAttributes(p);
  // Listed all the same: the file may yet appear before the run (a script writes it).
  bool listed = false;
  for (const auto& f : main.ExtraScanFiles) listed = listed || SameText(f, p);
  if (!listed) main.ExtraScanFiles.push_back(p);
  if (attr == INVALID_FILE_ATTRIBUTES) return TScanTarget::kMissing;
  return (attr & FILE_ATTRIBUTE_DIRECTORY) ? TScanTarget::kWrongKind : TScanTarget::kTaken;
}

void CollectCheckedPaths(TMainWindow& main, TTreeNode* node, std::string& list) {
  const int s = node->StateIndex();
  if (s == csChecked) {
    AppendToDelimitedList(list, NormalizeFolderPath(main.QShellTreeView->GetNodePath(node)), ";");
  } else if (s == csPartly) {
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling()) {
      const int cs = c->StateIndex();
      if (cs == csChecked || cs == csPartly || cs == csThisFolderOnly) CollectCheckedPaths(main, c, list);
    }
  }
}

std::string GetScanPathList(TMainWindow& main) {
  std::string list;
  for (TTreeNode* root : main.QShellTreeView->Roots()) CollectCheckedPaths(main, root, list);
  return list;
}

std::string NewDesktopCommandLine(const std::string& exeName, const std::vector<std::string>& params) {
  std::string line = "\"" + exeName + "\"";
  for (const auto& p : params) line += " " + QuoteParam(p);
  return line;
}

int RunOnNewDesktop(const std::string& exeName, const std::vector<std::string>& params) {
  std::mt19937 rng(static_cast<uint32_t>(GetTickCount()) ^ GetCurrentProcessId());
  std::string name;
  for (int i = 0; i < 7; ++i) name += static_cast<char>('A' + rng() % 23);
  // The program's file and the parameters may hold names the page cannot carry.
  std::wstring cmd = NameToWide(NewDesktopCommandLine(exeName, params));
  HDESK old = GetThreadDesktop(GetCurrentThreadId());
  HDESK desk = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desk) return kExitScanFailed;
  SwitchDesktop(desk);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_MINIMIZE;
  std::wstring desktop(name.begin(), name.end());
  si.lpDesktop = desktop.data();
  PROCESS_INFORMATION pi{};
  int code = kExitScanFailed;
  if (CreateProcessW(NameToWide(exeName).c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE,
                     nullptr, nullptr, &si, &pi)) {
    while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) forms::Application().ProcessMessages();
    DWORD exit = 0;
    if (GetExitCodeProcess(pi.hProcess, &exit)) code = static_cast<int>(exit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    AddToLog("NewDsk: $YTK3108 " + std::to_string(GetLastError()), kLogError);
  }
  if (old) SwitchDesktop(old);
  CloseDesktop(desk);
  return code;
}

TStartupResult RunStartupStage(TMainWindow& main, const std::vector<std::string>& args, const std::string& exeName) {
  TStartupResult r;
  const std::string programDir = ExtractFilePath(exeName);
  TParamCollector c;
  // A profile ordinary users could have written names no script for an administrator.
  if (!ProgramFolderOpen) c.LoadProfile(WithExtension(exeName, ".prf"));
  for (const auto& a : args) c.AddArgument(a);
  for (const auto& name : c.UnreadProfiles) {
    const DWORD attr = PathAttributes(name);
    const char* reason = name.empty()                          ? "$YTK6012"
                         : attr == INVALID_FILE_ATTRIBUTES      ? "$YTK6001"
                         : (attr & FILE_ATTRIBUTE_DIRECTORY)    ? "$YTK6013"
                                                                : "$YTK6014";
    AddToLog("PROFILE=" + name + ": " + reason, kLogWarning);
  }
  // Plain items are scan targets, used once.
  auto& items = c.Params.Items;
  for (auto it = items.begin(); it != items.end();) {
    if (it->find('=') != std::string::npos) {
      ++it;
      continue;
    }
    const DWORD attr = PathAttributes(*it);
    TScanTarget taken = TScanTarget::kMissing;
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
      taken = SetTreePath(main, *it, true);
    else if (attr != INVALID_FILE_ATTRIBUTES)
      taken = AddScanFile(main, *it);
    if (taken != TScanTarget::kTaken && !it->empty()) {
      AddToLog((taken == TScanTarget::kNotInTree ? "$YTK6003 " : "$YTK3107 ") + *it + " $YTK6005", kLogError);
      ++main.Scan().MissingTargets;
    }
    it = items.erase(it);
  }
  if (ParseBool(c.Params.Value("NewDsk"), false)) {
    c.Params.Write("NewDsk", "");
    r.NewDesktop = true;
    r.ExitCode = RunOnNewDesktop(exeName, c.Params.Items);
    return r;
  }
  r.RunScan = ParseBool(c.Params.Value("RUN"), false);
  const std::string script = c.Params.Value("SCRIPT");
  bool scriptUnread = false, scriptEmpty = false;
  if (!script.empty()) {
    forms::Application().ProcessMessages();
    std::string text;
    if (!ReadTextFile(script, text)) {
      scriptUnread = true;
    } else if (Trim(text).empty()) {
      // Nothing to run is a mistake of the job, not a script that ran.
      scriptEmpty = true;
    } else {
      r.ScriptToRun = text;
      r.RunScript = true;
      AddToLog("$YTK0185 ", kLogInfo);
    }
  }
  ApplyParamsToMain(main, c.Params.Items, TApplyMode::WholeList, programDir);
  TSharedFileStream program;
  std::string appended;
  if (program.Open(exeName) && ReadAppendedScript(program, &appended)) {
    const std::vector<std::string> params = TakeScriptParams(&appended);
    r.ScriptToRun = appended;
    // The appended script takes over: the SCRIPT file's run is off, so each runs at most once.
    r.RunScript = false;
    r.RunAppendedScript = true;
    // Applied after the command line and over it: a key the block does not name keeps its value.
    if (!params.empty()) ApplyParamsToMain(main, params, TApplyMode::NamedKeysOnly, programDir);
  }
  const bool hidden = StartOptions.HiddenMode == 2 || StartOptions.HiddenMode == 3;
  r.Unattended = !script.empty() || r.RunAppendedScript || hidden;
  // Logged after the parameters, so that the spool file they name holds the reason.
  if ((scriptUnread || scriptEmpty) && !r.RunAppendedScript) {
    AddToLog("SCRIPT=" + script + (scriptEmpty ? ": $YTK8255" : ": $YTK6006"), kLogError);
    main.StartFailed = true;
    r.EndNow = true;
  } else if (hidden && !r.RunScan && !r.RunScript && !r.RunAppendedScript) {
    AddToLog("HiddenMode=" + std::to_string(StartOptions.HiddenMode) + ": $YTK6008", kLogError);
    main.StartFailed = true;
    r.EndNow = true;
  }
  forms::SetUnattendedRun(r.Unattended);
  // A hidden window nobody can close ends once its job is done.
  main.EndWhenJobDone = hidden;
  main.ScriptToRun = r.ScriptToRun;
  if (r.EndNow) return r;
  if (r.RunScan) main.tRunScan->SetEnabled(true);
  if (r.RunScript) main.tRunScript->SetEnabled(true);
  if (r.RunAppendedScript) main.tRunScriptI->SetEnabled(true);
  return r;
}

void ShowMainWindow(TMainWindow& main, int hiddenMode) {
  const bool hidden = hiddenMode == 2 || hiddenMode == 3;
  forms::Application().ShowMainForm = !hidden;
  if (!hidden) main.Show();
  if (hiddenMode == 1 || hiddenMode == 2) main.RxTrayIcon->SetVisible(true);
  if (hiddenMode == 2) {
    main.RxTrayIcon->PopupMenu = nullptr;
    main.RxTrayIcon->OnClick = nullptr;
  }
}

TLast::TLast(TMainWindow& main, const std::vector<std::string>& args, const std::string& exeName)
    : TForm(nullptr, "Last") {
  SetCaption("Last");
  Startup = RunStartupStage(main, args, exeName);
  if (GUIShared) forms::TranslateForm(*GUIShared);
}

}  // namespace ytk::app
