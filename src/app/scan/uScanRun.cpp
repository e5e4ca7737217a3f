// The scan run.
#include "app/scan/uScanRun.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/scan/uDeleteModeDLG.h"
#include "app/mainwindow/uMainWindow.h"
#include "core/files/qFileChange.h"
#include "core/runtime/qBinding.h"
#include "core/files/qDirectFileCopy.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/runtime/qutil.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/network/qIPPorts.h"
#include "engine/network/qLSP.h"
#include "engine/bases/qContainer.h"
#include "engine/qAVKernel.h"
#include "engine/qFileScanner.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "engine/rootkits/qKernelHooks.h"
#include "engine/rootkits/qRootkitSearch.h"
#include "engine/rules/qProcessScan.h"
#include "engine/rules/qScriptRuns.h"
#include "forms/Application.h"
#include "forms/TestHooks.h"
#include "forms/qTranslateForms.h"
#include "script/qUserScripting.h"

namespace ytk::app {

using namespace forms;

namespace {

const char* const kLevelNames[] = {"$YTK1152", "$YTK0427", "$YTK1047", "$YTK0381"};

std::string NowText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FormatReportDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

bool FileThere(const std::string& name) { return FileExistsN(name); }

double NowAsDays() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  FILETIME ft;
  SystemTimeToFileTime(&t, &ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  // 100 ns units since 1601-01-01; day 0 of a base date is 1899-12-30.
  return static_cast<double>(u.QuadPart) / 864000000000.0 - 109205.0;
}

std::string ShortDate(double days) {
  std::string t = FormatBaseDate(days);
  return t.substr(0, t.find(' '));
}

// The description of the keyboard's input method ("" when it has none or imm32 is missing).
std::string DefaultImeName() {
  using DescriptionFn = UINT(WINAPI*)(HKL, LPSTR, UINT);
  HMODULE imm = LoadSystemLibrary("imm32.dll");
  if (!imm) return std::string();
  auto describe = reinterpret_cast<DescriptionFn>(reinterpret_cast<void*>(GetProcAddress(imm, "ImmGetDescriptionA")));
  char name[256] = {};
  UINT n = describe ? describe(GetKeyboardLayout(0), name, sizeof name - 1) : 0;
  return std::string(name, n < sizeof name ? n : 0);
}

std::string LocaleDebugLine() {
  const LCID lcid = GetSystemDefaultLCID();
  const LANGID lang = LANGIDFROMLCID(lcid);
  return "Locale: DefaultLCID=" + std::to_string(lcid) + ",PriLangID=" + std::to_string(PRIMARYLANGID(lang)) +
         ",SubLangID=" + std::to_string(SUBLANGID(lang)) + ",DefaultIME=\"" + DefaultImeName() + "\",";
}

// The system's stream listing of an open file: 16 KiB first, 160 KiB when that overflows.
int SystemStreamQuery(void* file, std::string& info) {
  constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005);
  constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);
  constexpr NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
  constexpr ULONG kFileStreamInformation = 22;
  if (!pNtQueryInformationFile) return -1;
  for (size_t size : {size_t{16384}, size_t{163840}}) {
    info.assign(size, '\0');
    IO_STATUS_BLOCK io{};
    const NTSTATUS st = pNtQueryInformationFile(static_cast<HANDLE>(file), &io, info.data(), static_cast<ULONG>(size),
                                                kFileStreamInformation);
    if (st == kBufferOverflow) continue;
    if (st == kNotImplemented || st == kInvalidInfoClass) return -1;
    if (st < 0 || io.Information == 0) return 0;
    info.resize(io.Information < size ? io.Information : size);
    return 1;
  }
  return 0;
}

}  // namespace

void WaitAnsweringWindows(int32_t milliseconds) {
  const uint64_t end = GetTickCount64() + static_cast<uint64_t>(std::max(milliseconds, 0));
  for (;;) {
    Application().ProcessMessages();
    if (Ctx().StopFlag) return;
    const uint64_t now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

TScanRun::TScanRun(TMainWindow& main)
    : status_(kItemRefreshMs,
              [this](const std::string& text) {
                if (m_.StatusBar) m_.StatusBar->SetPanelText(0, text);
              }),
      m_(main) {
  AskDeleteMode = [](const std::string& file, const std::string& threat) { return app::AskDeleteMode(file, threat); };
  NewLSPManager = [] { return std::make_unique<TLSPManager>(); };
  QueryStreams = SystemStreamQuery;
}

namespace {

// The checked folders as the count thread walks them (this-folder-only nodes are not counted).
void CollectCountRoots(TQShellTreeView& tree, TTreeNode* node, std::vector<TCountRoot>& roots,
                       const std::function<bool(const std::string&)>& ownFiles) {
  int s = node->StateIndex();
  if (s == csChecked) {
    roots.push_back({NormalizeFolderPath(tree.GetNodePath(node)), true});
  } else if (s == csPartly) {
    if (const std::string folder = NormalizeFolderPath(tree.GetNodePath(node)); ownFiles(folder))
      roots.push_back({folder, false});
    // Sibling by sibling: counting and indexing the children would ask the tree for each of them
    // again and again, which a folder with thousands of subfolders makes slow.
    for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling())
      if (child->StateIndex() > csUnchecked) CollectCountRoots(tree, child, roots, ownFiles);
  }
}

}  // namespace

void TScanRun::StartFileCount() {
  std::vector<TCountRoot> roots;
  auto ownFiles = [this](const std::string& folder) { return !ownFilesFolders_.empty() && KeepsOwnFiles(folder); };
  for (TTreeNode* root : m_.QShellTreeView->Roots()) CollectCountRoots(*m_.QShellTreeView, root, roots, ownFiles);
  HWND hwnd = m_.Handle();
  ScanTotalEstimate = 0;
  FileCountFinished = false;
  fileCount_ = std::make_unique<TFileCountThread>(
      std::move(roots), Filter, ListFolderEntries, [hwnd](bool finished, int64_t files, int64_t) {
        PostMessageA(hwnd, kFileCountMessage, finished ? 1 : 0, static_cast<LPARAM>(files));
      });
  fileCount_->Start();
}

void TScanRun::ReleaseFileCount() {
  if (fileCount_) fileCount_->StopAndJoin();
  fileCount_.reset();
}

void TScanRun::OnFileCountProgress(bool finished, int64_t files) {
  if (!m_.ScanRunning) return;
  ScanTotalEstimate = FileCountEstimate(finished, files, m_.FilesChecked);
  FileCountFinished = finished;
  ShowProgress();
}

void TScanRun::ShowProgress() {
  // The count can lag behind or differ from what the scan checks (archives, the own folder).
  int64_t total = ScanTotalEstimate + ExtraItemsDone;
  if (total < m_.FilesChecked) total = m_.FilesChecked;
  if (total < 1) total = 1;
  if (total > 0x7FFFFFFF) total = 0x7FFFFFFF;
  if (m_.pbScanProgress->Max() != static_cast<int>(total)) m_.pbScanProgress->SetRange(0, static_cast<int>(total));
  m_.pbScanProgress->SetPosition(m_.FilesChecked);
}

void TScanRun::Tick(uint32_t nowTick) {
  m_.mmPause->SetEnabled(m_.mbPause->Enabled());
  m_.mmStop->SetEnabled(m_.mbStop->Enabled());
  m_.mmStart->SetEnabled(m_.mbStart->Enabled());
  if (m_.StatusBar)
    m_.StatusBar->SetPanelText(1, TranslateStr(StatusCountersLine(m_.FilesChecked, m_.ThreatsFound, m_.SuspiciousFound)));
  std::string hint = "$YTK0063";
  std::string remaining;
  // Time spent paused does not count towards the rate, so the time left stands still then.
  if (m_.ScanRunning && Ctx().PauseFlag && lastTick_ != 0) pausedMs_ += nowTick - lastTick_;
  lastTick_ = nowTick;
  if (m_.ScanRunning) {
    if (ProgressTag == 0) ShowProgress();
    // Nobody sees the status bar of an unattended run: its spool file shows that it goes on.
    if (UnattendedRun() && nowTick - lastProgressLine_ >= UnattendedProgressMs) {
      lastProgressLine_ = nowTick;
      AddToLog("$YTK8256 " + std::to_string(foldersEntered_) + ", " +
                   StatusCountersLine(m_.FilesChecked, m_.ThreatsFound, m_.SuspiciousFound),
               kLogInfo);
    }
    const double percent =
        static_cast<double>(m_.pbScanProgress->Position()) / (static_cast<double>(m_.pbScanProgress->Max()) + 1) * 100;
    const int64_t left =
        m_.ScanStartTick > 0 ? RemainingScanMs(ScanTotalEstimate, ExtraItemsDone, m_.FilesChecked,
                                               static_cast<int64_t>(nowTick - m_.ScanStartTick) - pausedMs_)
                             : -1;
    if (left > 100) remaining = TranslateStr("$YTK0596 ") + MillisecondsToTimeStr(left, false);
    // Rounded to the nearest whole percent, as the "#0" format shows it: 2 of 3 is 67%.
    hint = "$YTK0063.$YTK0292 " + std::to_string(std::llround(percent)) + "% " + remaining;
  } else {
    m_.pbScanProgress->SetRange(0, 100);
    m_.pbScanProgress->SetPosition(0);
  }
  if (m_.StatusBar) m_.StatusBar->SetPanelText(2, remaining);
  hint = TranslateStr(hint);
  status_.Flush();
  m_.RxTrayIcon->SetHint(hint);
  Application().Title = AnonymousMode ? std::string() : hint;
}

void TScanRun::Pump() { Application().ProcessMessages(); }

void TScanRun::Stop() {
  Ctx().PauseFlag = 0;
  Ctx().StopFlag = 1;
}

void TScanRun::Pause() {
  Ctx().PauseFlag = Ctx().PauseFlag ? 0 : 1;
  m_.mbPause->SetDown(Ctx().PauseFlag != 0);
}

void TScanRun::LockScanControls(bool locked) {
  m_.mbStart->SetEnabled(!locked);
  m_.mbStop->SetEnabled(locked);
  m_.pmStart->SetEnabled(!locked);
  m_.pmStop->SetEnabled(locked);
  for (TControl* c : std::initializer_list<TControl*>{m_.gbFiles, m_.gbHeuristic, m_.gbStages, m_.gbTreatment,
                                                       m_.QShellTreeView, m_.cbDeleteVirus, m_.cbInfected,
                                                       m_.cbQuarantine, m_.sbDetailLogView})
    c->SetEnabled(!locked);
}


void TScanRun::WriteHeader() {
  TAntivirus* av = Ctx().Antivirus;
  AddToLog("$YTK0869 4.43 private build", 1);
  if (!m_.RunsAsAdmin) AddToLog("$YTK5510", kLogError);
  AddToLog("$YTK0963 " + NowText(), 1);
  AddToLog("$YTK0248: " + (av ? av->GetStatText() : std::string()), 1);
  AddToLog("$YTK0253: " + std::to_string(Ctx().SystemCheck ? Ctx().SystemCheck->Scripts.size() : 0), 1);
  AddToLog("$YTK1180: " + std::to_string(Ctx().SystemIPU ? Ctx().SystemIPU->Scripts.size() : 0), 1);
  AddToLog("$YTK0254: " + std::to_string(Ctx().FileSignCheck ? Ctx().FileSignCheck->GetCount() : 0), 1);
  int level = m_.HeuristicLevel();
  AddToLog(std::string("$YTK0927: ") + kLevelNames[level < 0 || level > 3 ? 0 : level], 1);
  AddToLog(std::string("$YTK0910: ") + (m_.cbDeleteVirus->Checked() ? "$YTK0108" : "$YTK0178"), 1);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&v);
#pragma GCC diagnostic pop
  std::string tail = m_.RunsAsAdmin ? "; $YTK0005" : "";
  wchar_t wideSession[256] = {};
  const DWORD n = GetEnvironmentVariableW(L"SESSIONNAME", wideSession, 256);
  const std::string session = n > 0 && n < 256 ? TextFromWide(std::wstring_view(wideSession, n)) : std::string();
  if (!session.empty() && AnsiUpperCase(Trim(session)) != "CONSOLE")
    tail += std::string(tail.empty() ? "" : ",") + "$YTK1172 (" + session + ")";
  const auto hklm = reinterpret_cast<RootKey>(HKEY_LOCAL_MACHINE);
  AddToLog("$YTK0101: " + Trim(std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                               std::to_string(v.dwBuildNumber)) +
               ", " + Trim(v.szCSDVersion) + " \"" +
               RegReadString(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName") + "\" " + tail,
           1);
  const bool srOff =
      RegReadInteger(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore", "DisableSR") == 1;
  AddToLog(std::string("$YTK4000: ") + (srOff ? "$YTK1185" : "$YTK0108"), 1);
  int clean = GetSystemMetrics(SM_CLEANBOOT);
  if (clean == 1) AddToLog("$YTK0956", 1);
  if (clean == 2) AddToLog("$YTK0957", 1);
}

void TScanRun::Start() {
  EngineContext& ctx = Ctx();
  bool stopSaid = false;  // "stopped by the user" logged where the run saw the stop
  try {
    // 1-3.
    QuarantineSuspicious = m_.cbQuarantine->Checked();
    RemovalSettings().CopyDeletedToInfected = m_.cbInfected->Checked();
    ctx.StopFlag = 0;
    ctx.PauseFlag = 0;
    ExtraItemsDone = 0;
    streamsUnavailable_ = false;
    m_.mbPause->SetEnabled(false);
    m_.mbStart->SetEnabled(false);
    m_.mbStop->SetEnabled(true);
    m_.pmStart->SetEnabled(false);
    m_.pmStop->SetEnabled(true);
    RemovalSettings().DeletedFilesList.clear();
    Filter = TScanFilter();
    Filter.IncludeOn = m_.cbIncludeFiles->Checked();
    Filter.ExcludeOn = m_.cbExcludeFiles->Checked();
    Filter.IncludeMasks = m_.IncludeMasks = ParseMaskText(Filter.IncludeOn, m_.edIncludeFiles->Text());
    Filter.ExcludeMasks = m_.ExcludeMasks = ParseMaskText(Filter.ExcludeOn, m_.edExcludeFiles->Text());
    // 4. Kernel-mode blocking is asked for, unless a script started the run.
    const TYtkUserScript* script = MainUserScript();
    if (m_.cbCheckRootKit->Checked() && m_.cbAntiRootKitSystemKernel->Checked() && !(script && script->Running) &&
        TransMessageDlg("$YTK0115 $YTK0500$YTK0100\r\n$YTK0849 ?", mtWarning, mbYesNo, 0) != mrYes) {
      // A person who declines means it; an unattended run that could not ask did not scan,
      // and says so.
      if (UnattendedRun() && !NoPersonMode()) {
        m_.ScanFailed = true;
        AddToLog("$YTK8254", kLogError);
      }
      throw std::runtime_error(std::string());
    }
    // 5, 6.
    KernelRepairCount = 0;
    KernelHookCount = 0;
    m_.pbScanProgress->SetPosition(0);
    ProgressTag = 0;
    m_.ScanRunning = true;
    if (ctx.VirFileList) ctx.VirFileList->Clear();
    // The log keeps what came before the run (the start-up parameters' lines, the program
    // folder, the language, an update): the saved log and the spool file are read as a whole.
    AddToDebugLog(LocaleDebugLine());
    // 8.
    m_.FilesChecked = m_.ThreatsFound = m_.SuspiciousFound = 0;
    ArchiveItemsChecked = 0;
    ProcessItemsChecked = 0;
    NotCheckedCount = 0;
    // A place named for this scan that was not there when it was named: this scan did not
    // check it; a later one was not asked to.
    m_.ScanFailed = MissingTargets > 0;
    MissingTargets = 0;
    m_.ScanUnfinished = false;
    m_.ScanStartTick = GetTickCount();
    pausedMs_ = 0;
    lastTick_ = 0;
    foldersEntered_ = 0;
    lastProgressLine_ = GetTickCount();
    Filter.DangerousTypesMode = m_.rgFileTypes->ItemIndex() == 0;
    Filter.AllFilesMode = m_.rgFileTypes->ItemIndex() == 1;
    // 9. The databases; a failure ends the run before the header.
    auto fail = [this](const std::string& text) {
      AddToLog(text, 10);
      m_.ScanFailed = true;
      throw std::runtime_error(std::string());
    };
    TAntivirus* av = ctx.Antivirus;
    const uint32_t rejectedBefore = FolderBaseRejections();
    if (!av) fail("$YTK0677 no signature database object");
    if (!av->LoadBases()) fail("$YTK0677 " + av->LoadErrors);
    if (ctx.OfficeMacroBase) ctx.OfficeMacroBase->LoadBase();
    if (ctx.Decompress) ctx.Decompress->LogErrors = DebugMode;
    if (av->NewestMainDate == 0 && av->NewestDate == 0) fail("$YTK0633");
    StartFileCount();
    const std::string basesDate = SignatureBasesDateLine(av->NewestDate, NowAsDays(), ShortDate(av->NewestDate));
    if (!basesDate.empty()) AddToLog(basesDate, 1);
    if (ctx.FileSignCheck && !ctx.FileSignCheck->LoadBases()) fail("$YTK0677 " + ctx.FileSignCheck->LoadErrors);
    // A script base that is not there at all fails without a text of its own.
    auto scriptBaseFailure = [](const std::string& errors, const char* file) {
      return "$YTK0677 " + (errors.empty() ? BaseMissingText(file) : errors);
    };
    if (ctx.SystemCheck && !ctx.SystemCheck->LoadBase())
      fail(scriptBaseFailure(ctx.SystemCheck->LoadErrors, "syscheck.ytk"));
    if (ctx.SystemIPU && !ctx.SystemIPU->LoadBase()) fail(scriptBaseFailure(ctx.SystemIPU->LoadErrors, "sysipu.ytk"));
    if (ctx.SystemRepair) ctx.SystemRepair->LoadBase();
    if (ctx.StdScripts) ctx.StdScripts->LoadBase();
    if (ctx.MemScanBase) ctx.MemScanBase->LoadBases();
    if (ctx.ESSystem) ctx.ESSystem->LoadBase();
    // A base of the base folder that could not be used (its line is logged) leaves the scan
    // with less than it was given: it runs, but is not a complete one.
    if (FolderBaseRejections() != rejectedBefore) m_.ScanFailed = true;
    // 10.
    av->SetSensitivity(m_.HeuristicLevel());
    // The window's archive limit also bounds what the unpacker writes for one file: a container
    // of the largest size allowed may expand by the bomb ratio, no further.
    if (m_.cbCheckArchives->Checked() && m_.cbMaxArcSize->Checked())
      ctx.UnpackLimits.MaxExtractedBytes =
          static_cast<uint64_t>(m_.seMaxArcSize->Value()) * 1048576u * static_cast<uint64_t>(TYTKDecompress::kBombRatio);
    if (TYTKDecompress* d = ctx.Decompress) {
      d->SetOnCheckItem([this](const TYTKArcInfoArray& chain) { OnUnpackedItem(chain); });
      d->ItemsInMemory = true;
      d->SetOnFilterItem([this](const std::string& item) { return OnFilterUnpackedItem(item); });
    }
    // 11-16: the stages; their closing part runs however they end.
    try {
      ctx.StopFlag = 0;
      if (ctx.Decompress) ctx.Decompress->Aborted = false;
      LockScanControls(true);
      RemovalSettings().RebootNeeded = false;
      WriteHeader();
      if (TYTKDecompress* d = ctx.Decompress; d && !d->RarUnavailable.empty() && m_.cbCheckArchives->Checked())
        AddToLog("$YTK7400 " + d->RarUnavailable, kLogWarning);
      const bool treat = m_.cbDeleteVirus->Checked();
      // Stop ends the run after the stage in hand: a later stage would change the system
      // after the user asked it to stop.
      auto stopped = [&ctx] { return ctx.StopFlag != 0; };
      do {
        AddToLog("1. $YTK0750", 1);
        if (m_.cbCheckRootKit->Checked())
          SearchRootkit(m_.cbAntiRootKitSystemUser->Checked(), m_.cbAntiRootKitSystemKernel->Checked());
        else
          AddToLog("$YTK0746", 1);
        if (stopped()) break;
        AddToLog("2. $YTK0829", 1);
        if (m_.cbCheckProcess->Checked()) ScanStage2(treat);
        else AddToLog("$YTK0831", 1);
        AddToLog("$YTK0830", 1);
        if (stopped()) break;
        AddToLog("3. $YTK0960", 1);
        if (NothingToScan()) {
          AddToLog("$YTK6000", kLogError);
          m_.ScanFailed = true;
        }
        ScanStage3(treat);
        if (stopped()) break;
        RunStages4To9();
      } while (false);
      if (stopped()) {
        m_.ScanUnfinished = true;
        AddToLog("$YTK0964", 1);
        stopSaid = true;
      }
      AddToLog(ScanSummaryLine(m_.FilesChecked, ArchiveItemsChecked, m_.ThreatsFound, m_.SuspiciousFound,
                               ProcessItemsChecked),
               1);
      AddToLog("$YTK0962 " + NowText(), 1);
      for (const auto& [text, level] : ScanClosingLines(RemovalSettings().RebootNeeded, KernelHookCount))
        AddToLog(text, level);
    } catch (const std::exception& e) {
      if (*e.what()) AddToLog(std::string("$YTK4001 (") + e.what() + ")", 10);
    } catch (...) {
      AddToLog("$YTK4001", 10);
    }
    ReleaseFileCount();
    AddToLog("$YTK0961 " + MillisecondsToTimeStr(static_cast<int64_t>(GetTickCount() - m_.ScanStartTick), false), 1);
    for (const std::string& line : ScanFinishedLines(m_.ThreatsFound, m_.SuspiciousFound)) AddToLog(line, 1);
    AddToLog("$YTK9100", 1);
    m_.ScanRunning = false;
    ProgressTag = 0;
    m_.pbScanProgress->SetPosition(0);
  } catch (...) {
    // The message is already in the log; a declined confirmation ends silently.
  }
  // 17. Whatever ended the run.
  ReleaseFileCount();
  m_.ScanRunning = false;
  if (ctx.StopFlag) {
    m_.ScanUnfinished = true;
    if (!stopSaid) AddToLog("$YTK0964", 1);
  }
  m_.mbStart->SetVisible(true);
  LockScanControls(false);
  m_.mbPause->SetEnabled(false);
  m_.mbPause->SetDown(false);
  status_.Force("", GetTickCount64());
  if (ctx.Decompress) ctx.Decompress->DeleteTempFiles();
}

bool TScanRun::NothingToScan() const {
  if (!m_.ExtraScanFiles.empty()) return false;
  for (TTreeNode* root : m_.QShellTreeView->Roots())
    if (root->StateIndex() != csUnchecked) return false;
  return true;
}

void TScanRun::RunStages4To9() {
  EngineContext& ctx = Ctx();
  AddToLog("4. $YTK0813", 1);
  if (m_.cbCheckLSP->Checked()) ScanLSP();
  else AddToLog(" $YTK0828", 1);
  if (ctx.StopFlag) return;
  AddToLog("5. $YTK0771", 1);
  if (m_.cbKeyloggerSearch->Checked()) SearchKeylogger();
  else AddToLog(" $YTK0828", 1);
  if (ctx.StopFlag) return;
  AddToLog("6. $YTK0767", 1);
  if (m_.cbSearchTrojanPorts->Checked()) ScanTrojanPorts();
  else AddToLog(" $YTK0828", 1);
  if (ctx.StopFlag) return;
  AddToLog("7. $YTK1148", 1);
  // The cure lines of stages 7 and 8 are this scan's: both stages add to one fresh list.
  ctx.SysCheckMenu.clear();
  // "Fix the found problems" repairs at stages 7 and 8 too, each repair kept for undo.
  const bool fix = m_.cbAutoFixSysProblems->Checked();
  if (m_.cbEvSysCheck->Checked()) {
    ScriptStage([this, fix] { ExecuteSysChkEV(HostCommands, fix); });
    AddToLog("$YTK0816", 1);
  } else {
    AddToLog(" $YTK0828", 1);
  }
  if (ctx.StopFlag) return;
  AddToLog("8. $YTK0773", 1);
  if (!m_.cbEvSysIPU->Checked()) {
    AddToLog(" $YTK0828", 1);
    AddToLog(" $YTK0828", 1);
    return;
  }
  ScriptStage([this, fix] { ExecuteSysChkIPU(HostCommands, fix); });
  AddToLog("$YTK0816", 1);
  if (ctx.StopFlag) return;
  AddToLog("9. $YTK1245", 1);
  ExecuteWizard("tsw", 2, fix ? 2 : -1, HostCommands, SetupText, fix, -1);
  AddToLog("$YTK0816", 1);
}

TScanRun::TFileScanSettings TScanRun::ReadFileScanSettings() const {
  TFileScanSettings o;
  o.CheckArchives = m_.cbCheckArchives->Checked();
  o.LimitArchiveSize = m_.cbMaxArcSize->Checked();
  o.MaxArchiveBytes = static_cast<int64_t>(m_.seMaxArcSize->Value()) * 1048576;
  o.Streams = m_.cbCheckNTFSStream->Checked();
  o.ExtEv = m_.cbExtEv->Checked();
  o.RepGood = m_.cbRepGood->Checked();
  o.RepGoodCheck = m_.cbRepGoodCheck->Checked();
  o.HeuristicLevel = m_.HeuristicLevel();
  return o;
}

void TScanRun::ScanStage2(bool treat) {
  SettingsScope settings(*this);
  std::unique_ptr<IProcessScanSystem> sys = NewSystemProcessScanSystem();
  TProcessScanHost host;
  // A running image or module the check could read neither way leaves the run unfinished: a
  // process is never taken as clean because its file could not be opened.
  host.ScanFile = [this](const std::string& file, bool t, uint32_t pid) {
    notOpened_ = false;
    const int32_t before = m_.FilesChecked;
    const int verdict = ScanFile(file, t, nullptr, false, pid);
    ProcessItemsChecked += m_.FilesChecked - before;
    if (notOpened_ && !Ctx().StopFlag) NotChecked(file);
    return verdict;
  };
  host.Pump = [this] { Pump(); };
  host.ShowStatus = [this](const std::string& text) {
    if (m_.StatusBar) m_.StatusBar->SetPanelText(0, text);
  };
  host.AddToEstimate = [this](int64_t n) { ScanTotalEstimate += n; };
  host.ItemDone = [this] { ++ExtraItemsDone; };
  TProcessScanner scanner(*sys, std::move(host));
  scanner.ExtEv = m_.cbExtEv->Checked();
  scanner.HeuristicLevel = m_.HeuristicLevel();
  scanner.ScanProcesses(treat);
}

void TScanRun::ScanStage3(bool treat) {
  SettingsScope settings(*this);
  for (const std::string& f : m_.ExtraScanFiles) {
    // Named for the scan, it counts when it is there now (a script may have made it since).
    notOpened_ = false;
    try {
      ScanFile(f, treat, nullptr, false);
    } catch (const std::exception&) {
      break;
    }
    if (notOpened_) NotChecked(f);
  }
  m_.mbPause->SetEnabled(true);
  m_.mbPause->SetDown(false);
  try {
    for (TTreeNode* root : m_.QShellTreeView->Roots()) ScanTreeNode(root, treat);
  } catch (const std::exception&) {
  }
  m_.mbPause->SetEnabled(false);
  m_.mbPause->SetDown(false);
  Ctx().PauseFlag = 0;
  status_.Flush();
  if (fileCount_) fileCount_->RequestStop();
  if (m_.cbExtFileDelete->Checked()) {
    const TRemovalSettings& removal = RemovalSettings();
    ExecuteSysClean(removal, removal.DeletedFilesList, HostCommands, SetupText);
  }
  ProgressTag = 1;
}

void TScanRun::ScanLSP() {
  if (!FileThere(GetSystemFolder() + "kernel32.dll")) {
    AddToLog(" $YTK0667", 2);
    return;
  }
  std::unique_ptr<TLSPManager> lsp = NewLSPManager ? NewLSPManager() : nullptr;
  if (!lsp) return;
  std::vector<std::string> lines;
  const int32_t found = lsp->CheckCatalogs(lines);  // reads the catalogues afresh
  // Already translated, with the providers' own names in them: straight into the view.
  for (const std::string& line : lines) m_.LogMemo->AddLine(line);
  if (found == 0) {
    AddToLog(" $YTK0463", 1);
    return;
  }
  AddToLog(" $YTK0118 - " + std::to_string(found), 2);
  if (m_.cbAutoRepairLSP->Checked()) {
    // The manager logs why it changed nothing (an empty catalogue, a backup it could not save).
    if (lsp->BackupAndRepair(GetWorkFolder(RemovalSettings(), kBackupFolderName, false))) AddToLog(" $YTK0806", 2);
  }
}

void TScanRun::ScanTrojanPorts() {
  try {
    TIPPorts ports;
    ports.LoadPortDescriptions(m_.ProgramDir + "Base\\ports.ytk");
    AddToLog(" $YTK0086 " + std::to_string(ports.PortDescriptions.size()) + " $YTK0583", 1);
    if (!ports.Refresh()) {
      AddToLog(" $YTK0634 ", 1);
      return;
    }
    AddToLog(" $YTK0447 " + std::to_string(ports.TcpConnections.size()) + " $YTK0031 " +
                 std::to_string(ports.UdpConnections.size()) + " $YTK0032",
             1);
    EngineContext& ctx = Ctx();
    const std::vector<TPortFinding> found =
        TrojanPortFindings(ports.TcpConnections, ports.UdpConnections, [&ctx](const std::string& file) {
          return ctx.FileSignCheck && ctx.FileSignCheck->CheckFile(file, true) == 0;
        });
    for (const TPortFinding& f : found) {
      AddToLog(f.Line, 2);
      if (!f.File.empty() && ctx.VirFileList) ctx.VirFileList->Add(f.File, f.Descr, 3, -1);
    }
    AddToLog(found.empty() ? " $YTK0817" : "$YTK0448", 1);
  } catch (const std::exception& e) {
    AddToLog(" $YTK0099", 10);
    AddToDebugLog(std::string(" $YTK0646: ") + e.what());
  } catch (...) {
    AddToLog(" $YTK0099", 10);
    AddToDebugLog(" $YTK0646: unknown error");
  }
}

void TScanRun::ScriptStage(const std::function<void()>& run) {
  m_.mbPause->SetEnabled(true);
  m_.mbPause->SetDown(false);
  if (Ctx().Progress) Ctx().Progress->SetMax(10000);
  try {
    run();
  } catch (...) {
    m_.mbPause->SetDown(false);
    m_.mbPause->SetEnabled(false);
    Ctx().PauseFlag = 0;
    throw;
  }
  m_.mbPause->SetDown(false);
  m_.mbPause->SetEnabled(false);
  Ctx().PauseFlag = 0;
}

bool TScanRun::ScanTreeNode(TTreeNode* node, bool treat) {
  switch (node->StateIndex()) {
    case csChecked: return ScanDirectory(NormalizeFolderPath(m_.QShellTreeView->GetNodePath(node)), treat, true);
    case csThisFolderOnly:
      return ScanDirectory(NormalizeFolderPath(m_.QShellTreeView->GetNodePath(node)), treat, false);
    case csPartly: {
      bool ok = true;
      if (!ownFilesFolders_.empty()) {
        const std::string folder = NormalizeFolderPath(m_.QShellTreeView->GetNodePath(node));
        if (KeepsOwnFiles(folder)) ok = ScanDirectory(folder, treat, false);
      }
      for (TTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        int s = child->StateIndex();
        if (s == csChecked || s == csPartly || s == csThisFolderOnly) ok = ScanTreeNode(child, treat) && ok;
      }
      return ok;
    }
    default: return true;
  }
}

void TScanRun::KeepOwnFiles(const std::string& folder) {
  if (!KeepsOwnFiles(folder)) ownFilesFolders_.push_back(NormalizeFolderPath(folder));
}

bool TScanRun::KeepsOwnFiles(const std::string& folder) const {
  const std::string f = NormalizeFolderPath(folder);
  return std::any_of(ownFilesFolders_.begin(), ownFilesFolders_.end(), [&](const std::string& k) { return SameText(k, f); });
}

bool TScanRun::ScanDirectory(const std::string& folderIn, bool treat, bool recursive) {
  // The program's own folder only when the start-up setting asks for it.
  auto leftOut = [this](const std::string& folder) {
    const std::string& own = RemovalSettings().ProgramFolderLower;
    return !m_.ScanYTKFolders && !own.empty() && AnsiLowerCase(folder).rfind(own, 0) == 0;
  };
  const std::string top = NormalizeFolderPath(folderIn);
  if (leftOut(top)) return false;
  // The walk keeps its own stack of open listings: a tree thousands of levels deep (a long
  // path reaches that) must not end the process by its depth.
  struct Level {
    std::string folder;  // with its separator
    std::string named;   // as its parent's listing named it (its streams are scanned by that name)
    HANDLE find = INVALID_HANDLE_VALUE;
    TNameFindData fd;
    int count = 0;
    bool done = false;  // the listing is at its end
  };
  std::vector<Level> stack;
  int step = 2;
  std::string entry;
  // Lists Folder and puts it on the stack; false when there is nothing to walk.
  auto enter = [&](const std::string& folder, const std::string& named) {
    Level level;
    level.folder = folder;
    level.named = named;
    level.find = FindFirstFileN(folder + "*.*", level.fd);
    const DWORD listError = level.find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    const bool listed = level.find != INVALID_HANDLE_VALUE;
    if (listed) {
      stack.push_back(std::move(level));  // closed from there however the walk ends
      ++foldersEntered_;
    }
    step = 3;
    Pump();
    status_.Set(folder, GetTickCount64());
    step = 4;
    // Only a root with nothing in it answers "no file"; any other refusal hides a whole tree.
    if (!listed && listError != ERROR_FILE_NOT_FOUND && listError != ERROR_NO_MORE_FILES) NotChecked(folder);
    return listed;
  };
  auto streamsOf = [&](const std::string& named) {
    try {
      if (Settings().Streams && pNtQueryInformationFile) ScanNTFSStreams(named, treat);
    } catch (const std::exception&) {
    }
  };
  // Closes the innermost listing; a subfolder's streams follow its walk.
  auto leave = [&] {
    FindClose(stack.back().find);
    const std::string named = stack.back().named;
    stack.pop_back();
    if (!stack.empty()) streamsOf(named);
  };
  bool result = true;
  try {
    if (!enter(top, std::string())) return true;
  } catch (const std::exception& e) {
    AddToLog("$YTK0679 (" + top + ", " + e.what() + ", " + std::to_string(step) + "," + entry + ")", 10);
    for (; !stack.empty(); stack.pop_back()) FindClose(stack.back().find);
    return false;
  }
  while (!stack.empty()) {
    const size_t at = stack.size() - 1;
    if (stack[at].done) {
      leave();
      continue;
    }
    try {
      EngineContext& ctx = Ctx();
      if (ctx.StopFlag) {
        result = false;
        break;
      }
      if (ctx.PauseFlag) {
        status_.Force(TranslateStr("$YTK0701"), GetTickCount64());
        while (ctx.PauseFlag && !ctx.StopFlag) {
          Pump();
          Sleep(10);
        }
        if (ctx.StopFlag) {
          result = false;
          break;
        }
        status_.Force(TranslateStr("$YTK0965"), GetTickCount64());
      }
      if (++stack[at].count % 32 == 0) {
        ++MessagePumps;
        Pump();
      }
      const std::string& folder = stack[at].folder;  // valid until a subfolder is entered below
      entry = stack[at].fd.Name;
      std::string sub;  // a subfolder to walk next
      if (!stack[at].fd.IsFolder()) {
        step = 5;
        if (Filter.Passes(entry)) {
          step = 6;
          notOpened_ = false;
          try {
            ScanFile(folder + entry, treat, nullptr, false);
          } catch (const std::exception&) {
          }
          if (notOpened_) NotChecked(folder + entry);
          step = 7;
        }
      } else if (recursive && !(stack[at].fd.Attributes() & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                 entry != "." && entry != "..") {
        sub = folder + entry;
      }
      step = 10;
      // The listing moves on before the subfolder is walked; its place is kept on the stack.
      if (!FindNextFileN(stack[at].find, stack[at].fd)) {
        step = 11;
        // A listing cut short leaves the rest of the folder unseen.
        if (GetLastError() != ERROR_NO_MORE_FILES) NotChecked(folder);
        stack[at].done = true;
      }
      if (!sub.empty()) {
        step = 8;
        const std::string subFolder = NormalizeFolderPath(sub);
        if (leftOut(subFolder) || !enter(subFolder, sub)) streamsOf(sub);
        step = 9;
      }
    } catch (const std::exception& e) {
      AddToLog("$YTK0679 (" + stack.back().folder + ", " + e.what() + ", " + std::to_string(step) + "," + entry + ")",
               10);
      if (stack.size() == 1) result = false;
      FindClose(stack.back().find);
      stack.pop_back();
    }
  }
  for (; !stack.empty(); stack.pop_back()) FindClose(stack.back().find);
  return result;
}

int TScanRun::ScanFile(const std::string& file, bool treat, const TYTKArcInfoArray* chain, bool isStream,
                       uint32_t processId) {
  EngineContext& ctx = Ctx();
  if (ctx.StopFlag) return -1;
  if (ScanSleepMs > 0) {
    WaitAnsweringWindows(ScanSleepMs);
    if (ctx.StopFlag) return -1;
  }
  ++m_.FilesChecked;
  if ((m_.FilesChecked & 15) == 0 && ProgressTag == 0) {
    // The bar redraws at once under every new range and position: at most once per refresh
    // interval here, and the once-a-second tick sets it too.
    const uint64_t now = GetTickCount64();
    if (now - lastProgress_ >= kItemRefreshMs) {
      lastProgress_ = now;
      ShowProgress();
    }
  }
  const bool inArchive = chain && !chain->empty();
  const std::string display = inArchive ? ArcInfoToDisplayPath(*chain) : file;
  const std::string outer = inArchive ? chain->front().ArcFile : file;
  const TFileScanSettings o = Settings();
  // An item the unpacker holds in memory is checked there; its file is written only for what
  // reads the file itself.
  const ByteView itemBytes = inArchive ? chain->back().Bytes : ByteView();
  auto itemOnDisk = [&] {
    if (!itemBytes.empty() && ctx.Decompress) ctx.Decompress->SaveItem(file);
  };
  auto facts = std::make_unique<TFileScanner>();
  // The file stays open from its check to its unpacking, so the unpacker reads the bytes the
  // check read; it is let go before anything may change the file or open it to write.
  std::unique_ptr<TScanFile> opened;
  auto letGo = [&opened] { opened.reset(); };
  const uint64_t wholeBytes = !o.CheckArchives               ? 0
                              : !o.LimitArchiveSize          ? kWholeScanReadBytes
                              : o.MaxArchiveBytes <= 0       ? 0
                                                             : std::min<uint64_t>(kWholeScanReadBytes, o.MaxArchiveBytes - 1);
  try {
    if (!itemBytes.empty()) {
      if (!facts->ScanReadFile(*BorrowedReadFile(itemBytes), file)) return -1;
    } else if (!(opened = OpenScanFile(file, wholeBytes, TYTKDecompress::ReadsWholeContainer)) || !facts->ScanReadFile(opened->File(), file)) {
      letGo();
      // A locked file: its bytes from the raw volume, into a work file made new for it and
      // read back through its handle.
      std::unique_ptr<TWorkFile> raw = TWorkFile::Create("ytk_" + std::to_string(GetCurrentProcessId()) + "_raw.tmp");
      if (!raw) {
        // Not read at all: not counted as checked either.
        --m_.FilesChecked;
        notOpened_ = true;
        return -1;
      }
      bool ok = DirectCopyFile(file, *raw);
      if (ok) {
        AddToLog("$YTK0881 " + file, 1);
        ok = facts->ScanFile(raw->Path());
      }
      raw.reset();
      if (!ok) {
        --m_.FilesChecked;
        notOpened_ = true;
        return -1;
      }
    }
  } catch (const std::exception&) {
    return -1;
  }
  TAntivirus* av = ctx.Antivirus;
  if (!av) return -1;
  TVirusDescr descr;
  const int verdict = av->CheckFile(facts->FileInfo, descr);
  const std::string threat = av->LastName;
  auto trusted = [&](const std::string& f) {
    if (f == file) itemOnDisk();
    return ctx.FileSignCheck && ctx.FileSignCheck->CheckFile(f, true) == 0;
  };
  // The object the scan read, from the handle it read it by, for every later change to it.
  TFileIdentity readId;
  bool idAsked = false;
  // Asked only for a finding: one call of the handle's, never for a clean file.
  auto identity = [&]() -> const TFileIdentity* {
    if (inArchive) {
      if (!outerAsked_ && outerFile_) outerAsked_ = outerFile_->Identity(&outerId_);
      return outerId_.Known ? &outerId_ : nullptr;
    }
    if (!idAsked && opened) idAsked = opened->Identity(&readId);
    return readId.Known ? &readId : nullptr;
  };
  auto list = [&](const std::string& f, const std::string& d, int32_t kind, int32_t code) {
    if (ctx.VirFileList) ctx.VirFileList->Add(f, d, kind, code, f == outer ? identity() : nullptr);
  };
  const int level = o.HeuristicLevel;
  bool gone = false;
  if (verdict == kCheckClean) {
    if (o.ExtEv && !inArchive) {
      TExtFacts x{facts->FileInfo.Size, facts->FileInfo.IsMZ != 0, facts->FileInfo.IsPE != 0,
                  facts->FileInfo.EntryPointOffset};
      TExtFindings found = CheckFileExtFindings(file, x);
      if (!found.Text.empty() && !trusted(file)) {
        const std::string score = "($YTK1052 " + std::to_string(found.Score) + "%)";
        AddToLog(file + " - " + found.Text + score, 2);
        list(file, found.Text + TranslateStr(score), 3, -1);
        if (m_.cbQuarantine->Checked()) {
          letGo();
          CopyToInfected(RemovalSettings(), file, found.Text, kQuarantineFolderName, nullptr, identity());
        }
      }
    }
    if (o.RepGood) {
      std::string mark;
      if (o.RepGoodCheck) mark = trusted(file) ? ", $YTK0454" : ",$YTK0087";
      AddToLog(display + " - $YTK1143" + mark, 1);
    }
  } else if (verdict == kCheckDetected) {
    ++m_.ThreatsFound;
    std::string status;
    if (treat && !inArchive) {
      // The prompt, ending a process and the deletion all may change the file.
      identity();
      letGo();
      int mode = 0;
      TComboBox* box = nullptr;
      switch (CategoryOfThreat(threat)) {
        case TThreatCategory::None: break;
        case TThreatCategory::Virus: box = m_.cbModeVirus; break;
        case TThreatCategory::AdvWare: box = m_.cbModeAdvWare; break;
        case TThreatCategory::Spy: box = m_.cbModeSpy; break;
        case TThreatCategory::PornWare: box = m_.cbModePornWare; break;
        case TThreatCategory::HackTools: box = m_.cbModeHackTools; break;
        case TThreatCategory::RiskWare: box = m_.cbModeRiskWare; break;
      }
      if (box) mode = box->ItemIndex();
      if (mode == 2) {
        // The panel names what the question is about while the scan waits for the answer.
        status_.Flush();
        mode = AskDeleteMode ? AskDeleteMode(file, threat) : 0;
        if (mode == 10) {
          Stop();
          return verdict;
        }
      }
      // A running image is ended whatever its category's treatment, and before its file goes.
      if (processId) EndDetectedProcess(processId);
      if (mode == 1) {
        gone = DeleteInfectedFile(RemovalSettings(), file, threat, descr.ScriptID, false, identity());
        status = gone ? " $YTK1104" : " $YTK0683 ";
      } else {
        status = " $YTK1075";
        list(file, " " + threat, 1, descr.ScriptID);
      }
    } else {
      // An item inside a container is never deleted: the container is listed.
      list(outer, " " + threat, 1, descr.ScriptID);
    }
    AddToLog(display + " >>>>> " + threat + " " + status, 3);
  } else if (verdict == kCheckSuspicious) {
    if (trusted(file)) return verdict;
    ++m_.SuspiciousFound;
    AddToLog(display + " >>> $YTK0723 " + threat, 2);
    list(outer, TranslateStr("$YTK0722 ") + threat, 2, descr.ScriptID);
    if (m_.cbQuarantine->Checked()) {
      letGo();
      CopyToInfected(RemovalSettings(), outer, "$YTK0722 " + threat, kQuarantineFolderName, nullptr, identity());
    }
  }
  // A deleted file is neither unpacked nor searched for streams.
  if (gone) return verdict;
  if (o.CheckArchives && ctx.Decompress &&
      (!o.LimitArchiveSize || static_cast<int64_t>(facts->FileInfo.Size) < o.MaxArchiveBytes))
  {
    if (!inArchive) {
      outerFile_ = opened.get();
      outerId_ = readId;
      outerAsked_ = idAsked;
    }
    ctx.Decompress->UnpackFile(file, *facts, chain ? *chain : TYTKArcInfoArray(), opened.get());
    if (!inArchive) {
      outerFile_ = nullptr;
      outerId_ = TFileIdentity();
      outerAsked_ = false;
    }
    // A limit reached or an item left out anywhere in the file: the file is not fully checked.
    if (!inArchive && !ctx.Decompress->LastFileWhole()) NotChecked(file, "$YTK7406 ");
  } else if (o.CheckArchives && ctx.Decompress && TYTKDecompress::HoldsContainer(*facts)) {
    // Not unpacked for its size: the limit is the user's, but what it holds went unchecked.
    const std::string line = display + " $YTK3790 " + std::to_string(o.MaxArchiveBytes / 1048576);
    if (inArchive) {
      ctx.Decompress->LeftOut(line);
    } else {
      AddToLog(line, 2);
      NotChecked(file, "$YTK7406 ");
    }
  }
  letGo();
  if (o.Streams && !inArchive && !isStream && pNtQueryInformationFile)
    ScanNTFSStreams(file, treat);
  if (o.Streams && isStream && level >= 2 && facts->FileInfo.IsPE && !trusted(file)) {
    AddToLog(display + " >>> $YTK0569 ", 2);
    list(outer, TranslateStr(" >>> $YTK0569 "), 3, -1);
    if (m_.cbQuarantine->Checked()) CopyToInfected(RemovalSettings(), file, "$YTK0569", kQuarantineFolderName);
  }
  if (inArchive && verdict == kCheckClean && chain->back().ArcType == "CHM" && level >= 2 && facts->FileInfo.IsPE &&
      !trusted(file)) {
    AddToLog(display + " >>> $YTK0568 ", 2);
    list(outer, TranslateStr(" >>> $YTK0568 "), 3, -1);
    if (m_.cbQuarantine->Checked()) {
      itemOnDisk();
      CopyToInfected(RemovalSettings(), file, TranslateStr("$YTK0568 [") + outer + "]", kQuarantineFolderName);
    }
  }
  return verdict;
}

void TScanRun::NotChecked(const std::string& name, const char* key) {
  AddToLog(key + name, 10);
  ++NotCheckedCount;
  // The run cannot end "clean" when part of what it was asked to check was never read.
  m_.ScanFailed = true;
}

void TScanRun::ScanNTFSStreams(const std::string& path, bool treat) {
  if (!QueryStreams || streamsUnavailable_) return;
  HANDLE h = CreateFileN(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string info;
  int listed = 0;
  try {
    listed = QueryStreams(h, info);
  } catch (...) {
    listed = 0;
  }
  CloseHandle(h);
  if (listed < 0) {
    streamsUnavailable_ = true;
    AddToLog("$YTK3105", 1);
    return;
  }
  if (listed == 0) return;
  for (const std::string& name : NamedStreamsOf(ByteView(info))) {
    try {
      ScanFile(path + name, treat, nullptr, true);
    } catch (const std::exception&) {
    }
  }
}

void TScanRun::OnUnpackedItem(const TYTKArcInfoArray& chain) {
  if (chain.empty()) return;
  ++ArchiveItemsChecked;
  if (chain.size() > Ctx().UnpackLimits.MaxChainElements) return;
  // A status text and a message round per item cost more than the item's scan under Wine: at
  // most one of each per refresh interval, still far more often than anyone can read.
  const uint64_t now = GetTickCount64();
  const bool refresh = now - lastItemRefresh_ >= kItemRefreshMs;
  if (refresh) lastItemRefresh_ = now;
  status_.Set(ArcInfoToDisplayPath(chain), now);
  const TYTKArcInfo& last = chain.back();
  if (m_.ExtractArchiveItems) {
    const std::string target = m_.UnpackedRoot.empty() ? std::string()
                                                       : UnpackedItemTarget(m_.UnpackedRoot, last.ArcType, last.ArcFile,
                                                                            last.ItemName, FileThere);
    if (target.empty()) {
      AddToLog("$YTK3109 " + ArcInfoToDisplayPath(chain), 2);
    } else if (ForceWorkFolderBelow(m_.UnpackedRoot, ExtractFilePath(target)) &&
               (!Ctx().Decompress || Ctx().Decompress->SaveItem(last.TempFile))) {
      CopyFileAt(last.TempFile, target);
    }
  }
  ScanFile(last.TempFile, false, &chain, false);
  if (refresh) Pump();
  ++ExtraItemsDone;
  if (Ctx().StopFlag && Ctx().Decompress) Ctx().Decompress->Aborted = true;
}

}  // namespace ytk::app
