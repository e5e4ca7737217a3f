// The snapshot window.
#include "app/snapshots/uRudivuz.h"

#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/mainwindow/Unit1.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uScanRules.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "forms/Application.h"
#include "forms/Dialogs.h"
#include "forms/EAbort.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"

namespace ytk::app {

using namespace forms;

namespace {

const char* const kMaskPresets[] = {"*.exe *.dll *.ocx *.sys *.cpl *.pif *.inf *.lnk *.bat *.cmd", "*.*", ""};
constexpr int kProgressEvery = 32;  // events between two looks at the message queue
// A mask text longer than its 16-bit length field.
const char* const kMasksTooLongText = "$YTK1900";

std::string SystemErrorText(DWORD code) {
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  return n ? Trim(std::string(buf, n)) : "error " + std::to_string(code);
}

std::string SnapshotTimeText(double created) {
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(created, &st)) return "?";
  return FormatReportDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// Written under a temporary name first, so a failed write never leaves half a snapshot under
// the real one.
bool WriteSnapshotFile(const std::string& file, const std::string& bytes, DWORD& error) {
  TryForceDirectories(ExtractFilePath(file));
  unsigned long failed = 0;
  const bool ok = WriteFileReplacing(file, bytes, &failed);
  error = static_cast<DWORD>(failed);
  return ok;
}

}  // namespace

std::string SnapshotChangeText(int kind, const TRudivuzFile* oldEntry, const TRudivuzFile* newEntry) {
  switch (kind) {
    case TRudivuz::kFileMissing: return "$YTK1125";
    case TRudivuz::kFileNew: return "$YTK1124";
    case TRudivuz::kFileChanged: {
      std::string text = "$YTK1115";
      if (oldEntry && newEntry && oldEntry->Size != newEntry->Size)
        text += ", $YTK0893 " + std::to_string(oldEntry->Size) + " -> " + std::to_string(newEntry->Size);
      if (oldEntry && newEntry && oldEntry->Checksum != newEntry->Checksum) text += ", $YTK0296 ";
      return text;
    }
    case TRudivuz::kDirMissing: return "$YTK0330";
    case TRudivuz::kDirNew: return "$YTK0329";
  }
  return std::string();
}

TRudivuzDLG::TRudivuzDLG() : TForm(nullptr, "RudivuzDLG") {
  SetCaption("$YTK0907");
  HelpKeyword = "rev_about";
  HelpOnF1(*this);
  Position = TFormPosition::ScreenCenter;
  SetClientSize(800, 520);

  PageControl = new TPageControl(this, "PageControl");
  PageControl->SetBounds(4, 4, 792, 488);
  TabSheet1 = new TTabSheet(PageControl, "TabSheet1", "$YTK1020");
  TabSheet2 = new TTabSheet(PageControl, "TabSheet2", "$YTK1044");
  PageControl->OnChanging = [this](TControl&, bool& allow) { allow = mbStart->Enabled() && mbStart1->Enabled(); };

  // The build page.
  Label1 = new TLabel(TabSheet1, "Label1", "$YTK1109:");
  Label1->SetBounds(8, 10, 80, 16);
  feRudivuzFileOUT = new TFilenameEdit(TabSheet1, "feRudivuzFileOUT");
  feRudivuzFileOUT->SetBounds(90, 6, 684, 22);
  feRudivuzFileOUT->Filter = "$YTK1129";
  gbFolders = new TGroupBox(TabSheet1, "gbFolders", " $YTK0531 ");
  gbFolders->SetBounds(8, 34, 440, 380);
  QShellTreeView = new TQShellTreeView(gbFolders, "QShellTreeView");
  QShellTreeView->SetBounds(8, 18, 424, 354);
  QShellTreeView->OnTreeNodeStateIconClick = [this](TQCheckTreeView&, TTreeNode& node) {
    const int next = (node.StateIndex() == csUnchecked || node.StateIndex() == csPartly) ? csChecked : csUnchecked;
    node.SetStateIndex(next);
    QShellTreeView->SetChildrenState(&node, next);
    RecalcParentStates(node.Parent(), false);
  };
  QShellTreeView->OnKeyPress = [this](TControl&, char& key) {
    if (key != ' ') return;
    if (TTreeNode* node = QShellTreeView->Selected()) QShellTreeView->OnTreeNodeStateIconClick(*QShellTreeView, *node);
    key = 0;
  };
  gbFiles = new TGroupBox(TabSheet1, "gbFiles", " $YTK0695  ");
  gbFiles->SetBounds(456, 34, 318, 330);
  rgFileTypes = new TRadioGroup(gbFiles, "rgFileTypes", " $YTK1064 ");
  rgFileTypes->SetBounds(8, 18, 302, 84);
  rgFileTypes->SetHint("$YTK0791");
  rgFileTypes->SetItems({"$YTK0790", "$YTK0158", "$YTK1127"});
  rgFileTypes->SetItemIndex(0);
  rgFileTypes->OnClick = [this](TControl&) { UpdateMaskControls(); };
  cbIncludeFiles = new TCheckBox(gbFiles, "cbIncludeFiles", "$YTK0107:");
  cbIncludeFiles->SetBounds(8, 110, 140, 20);
  cbIncludeFiles->SetHint("$YTK1100");
  cbIncludeFiles->OnClick = [this](TControl&) { UpdateMaskControls(); };
  edIncludeFiles = new TEdit(gbFiles, "edIncludeFiles");
  edIncludeFiles->SetBounds(150, 109, 160, 21);
  edIncludeFiles->SetHint("$YTK1035");
  cbExcludeFiles = new TCheckBox(gbFiles, "cbExcludeFiles", "$YTK0313:");
  cbExcludeFiles->SetBounds(8, 136, 140, 20);
  cbExcludeFiles->SetHint("$YTK1101");
  cbExcludeFiles->OnClick = [this](TControl&) { UpdateMaskControls(); };
  edExcludeFiles = new TEdit(gbFiles, "edExcludeFiles");
  edExcludeFiles->SetBounds(150, 135, 160, 21);
  edExcludeFiles->SetHint("$YTK1035");
  rgCreateDBMode = new TRadioGroup(gbFiles, "rgCreateDBMode", " $YTK0912 ");
  rgCreateDBMode->SetBounds(8, 164, 302, 64);
  rgCreateDBMode->SetItems({"$YTK1049", "$YTK0084"});
  rgCreateDBMode->SetItemIndex(0);
  mbStart = new TBitBtn(TabSheet1, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(456, 380, 150, 28);
  mbStart->SetHint("$YTK0280");
  mbStart->OnClick = [this](TControl&) { BuildClick(); };
  mbStop = new TBitBtn(TabSheet1, "mbStop", TBitBtnKind::Custom, "$YTK1053");
  mbStop->SetBounds(624, 380, 150, 28);
  mbStop->SetHint("$YTK0601");
  mbStop->SetEnabled(false);
  mbStop->OnClick = [this](TControl&) { StopClick(); };

  // The compare page.
  Label2 = new TLabel(TabSheet2, "Label2", "$YTK1109:");
  Label2->SetBounds(8, 10, 80, 16);
  feRudivuzFileIN = new TFilenameEdit(TabSheet2, "feRudivuzFileIN");
  feRudivuzFileIN->SetBounds(90, 6, 684, 22);
  feRudivuzFileIN->Filter = "$YTK1129";
  mbStart1 = new TBitBtn(TabSheet2, "mbStart1", TBitBtnKind::Custom, "$YTK0882");
  mbStart1->SetBounds(8, 34, 150, 28);
  mbStart1->OnClick = [this](TControl&) { CompareClick(); };
  mbStop1 = new TBitBtn(TabSheet2, "mbStop1", TBitBtnKind::Custom, "$YTK1053");
  mbStop1->SetBounds(166, 34, 150, 28);
  mbStop1->SetEnabled(false);
  mbStop1->OnClick = [this](TControl&) { StopClick(); };
  pcCompareDiskDB = new TPageControl(TabSheet2, "pcCompareDiskDB");
  pcCompareDiskDB->SetBounds(8, 68, 768, 384);
  tsSettings = new TTabSheet(pcCompareDiskDB, "tsSettings", "$YTK0461");
  tsLog = new TTabSheet(pcCompareDiskDB, "tsLog", "$YTK0868");
  tsFound = new TTabSheet(pcCompareDiskDB, "tsFound", "$YTK0457");
  rgCompareMode = new TRadioGroup(tsSettings, "rgCompareMode", " $YTK0913 ");
  rgCompareMode->SetBounds(8, 8, 740, 64);
  rgCompareMode->SetItems({"$YTK1049", "$YTK0085"});
  rgCompareMode->SetItemIndex(0);
  cbExcludeGoodFiles = new TCheckBox(tsSettings, "cbExcludeGoodFiles", "$YTK0315");
  cbExcludeGoodFiles->SetBounds(8, 80, 740, 20);
  cbExcludeGoodFiles->SetChecked(true);
  cbExcludeWindowsTrusted = new TCheckBox(tsSettings, "cbExcludeWindowsTrusted", "$YTK0316");
  cbExcludeWindowsTrusted->SetBounds(8, 104, 740, 20);
  cbExcludeWindowsTrusted->SetHint("$YTK0838");
  cbExcludeWindowsTrusted->SetChecked(true);
  CompareLogMemo = new TMemo(tsLog, "CompareLogMemo", false);
  CompareLogMemo->SetBounds(4, 4, 752, 348);
  CompareLogMemo->SetReadOnly(true);
  lvFoundFiles = new TListView(tsFound, "lvFoundFiles");
  lvFoundFiles->SetBounds(4, 4, 752, 312);
  lvFoundFiles->SetCheckboxes(true);
  lvFoundFiles->SetRowSelect(true);
  lvFoundFiles->AddColumn("$YTK1109", 400);
  lvFoundFiles->AddColumn("$YTK0892", 100);
  lvFoundFiles->AddColumn("$YTK1009", 230);  // "changed, size old -> new" fits
  mbQurantineChecked = new TBitBtn(tsFound, "mbQurantineChecked", TBitBtnKind::Custom, "$YTK0371");
  mbQurantineChecked->SetBounds(4, 322, 320, 26);
  mbQurantineChecked->OnClick = [this](TControl&) { QuarantineCheckedClick(); };
  mbDeleteChecked = new TBitBtn(tsFound, "mbDeleteChecked", TBitBtnKind::Custom, "$YTK1088");
  mbDeleteChecked->SetBounds(332, 322, 220, 26);
  mbDeleteChecked->OnClick = [this](TControl&) { DeleteCheckedClick(); };

  StatusBar = new TStatusBar(this, "StatusBar");
  // The counts' part holds seven-digit counts in the language in use.
  StatusBar->SetPanels({450, std::max(200, StatusBar->PartWidthFor(CountsText(9999999, 9999999))), 50});
  Timer1 = new TTimer(this, "Timer1", 1000);
  Timer1->OnTimer = [this](TTimer&) { StatusBar->SetPanelText(1, CountsText(EventCount, ChangeCount)); };
  Timer1->SetEnabled(true);

  // FormCreate.
  if (GUIShared) {
    QShellTreeView->SetStateImages(GUIShared->ilStateImageList);
    mbStart->SetGlyph(GUIShared->imgStart, 0);
    mbStart1->SetGlyph(GUIShared->imgStart, 0);
    mbStop->SetGlyph(GUIShared->imgStop, 0);
    mbStop1->SetGlyph(GUIShared->imgStop, 0);
    mbQurantineChecked->SetGlyph(GUIShared->ilButtons, bpQuarantine);
    mbDeleteChecked->SetGlyph(GUIShared->ilButtons, bpDelete);
  }
  Snapshot = std::make_unique<TRudivuz>(SystemSnapshotDisk());
  Snapshot->OnProgress = [this](TRudivuzDir&, const std::string& path, TRudivuzFile*) { Progress(path); };
  Snapshot->OnFilter = [this](const std::string& name) { return Filter(name); };
  Snapshot->OnChange = [this](TRudivuzDir& dir, const std::string& name, TRudivuzFile* o, TRudivuzFile* n, int kind) {
    Change(dir, name, o, n, kind);
  };
  KnownGood = [](const std::string& file) {
    TFileSignCheck* check = Ctx().FileSignCheck;
    return check && check->CheckFile(file, false) == 0;
  };
  CatalogTrusted = [](const std::string& file) { return CheckFileInCatalog(file, -1); };
  char drives[1025] = {};
  DWORD n = GetLogicalDriveStringsA(sizeof drives - 1, drives);
  if (n > 0 && n < sizeof drives)
    for (const char* p = drives; *p; p += strlen(p) + 1) QShellTreeView->AddRootNode(p);
  SetNodeState(GetWindowsFolder(), csChecked);
  TranslateForm(*this);
  UpdateMaskControls();
}

TRudivuzDLG::~TRudivuzDLG() = default;

std::string TRudivuzDLG::CountsText(int64_t events, int64_t changes) {
  return TranslateStr("$YTK6213 " + std::to_string(events) + ", $YTK6214 " + std::to_string(changes));
}

int TRudivuzDLG::Execute(const TSetupTextHandler& settings, const THostCommandHandler& commands) {
  SettingsHandler = settings;
  CommandHandler = commands;
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &t);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::string folder = ExtractFilePath(GetModuleFileNameN());
  feRudivuzFileOUT->SetText(folder + "Rudivuz\\" + date + ".frz");
  feRudivuzFileIN->SetText(folder + "Rudivuz\\");
  return ShowModal();
}

void TRudivuzDLG::SetNodeState(const std::string& path, int state) {
  TTreeNode* node = QShellTreeView->FindNodeByPath(path);
  if (!node) return;
  node->SetStateIndex(state);
  QShellTreeView->SetChildrenState(node, state);
  RecalcParentStates(node->Parent(), false);
}

void TRudivuzDLG::UpdateMaskControls() {
  UpdateFileMaskControls(*rgFileTypes, *cbIncludeFiles, *edIncludeFiles, *cbExcludeFiles, *edExcludeFiles);
}

void TRudivuzDLG::PrepareMaskLists() {
  IncludeList = ParseMaskText(true, Snapshot->IncludeMasks);
  ExcludeList = ParseMaskText(true, Snapshot->ExcludeMasks);
}

bool TRudivuzDLG::Filter(const std::string& name) {
  bool pass = !IncludeList.empty() && MatchesMaskList(name, IncludeList);
  if (pass && !ExcludeList.empty() && MatchesMaskList(name, ExcludeList)) pass = false;
  if (StopRequested) Abort();
  return pass;
}

void TRudivuzDLG::Progress(const std::string& path) {
  if (StopRequested) Abort();
  if (++EventCount % kProgressEvery != 0) return;
  StatusBar->SetPanelText(0, path);
  Application().ProcessMessages();
}

void TRudivuzDLG::Log(const std::string& text) { CompareLogMemo->AddLine(TranslateStr(text)); }

void TRudivuzDLG::Change(TRudivuzDir& dir, const std::string& name, TRudivuzFile* oldEntry, TRudivuzFile* newEntry,
                         int kind) {
  ++ChangeCount;
  const std::string path = dir.GetDirPath() + name;
  if (kind == TRudivuz::kFileNew || kind == TRudivuz::kFileChanged) {
    if (cbExcludeGoodFiles->Checked() && KnownGood && KnownGood(path)) return;
    if (cbExcludeWindowsTrusted->Checked() && CatalogTrusted && CatalogTrusted(path)) return;
  }
  const std::string text = TranslateStr(SnapshotChangeText(kind, oldEntry, newEntry));
  Log(path + " = " + text);
  const TRudivuzFile* sized = newEntry ? newEntry : oldEntry;
  TListItem* item = lvFoundFiles->Add(path);
  item->SetSubItem(0, sized ? std::to_string(sized->Size) : "-");
  item->SetSubItem(1, text);
}

void TRudivuzDLG::StopClick() { StopRequested = true; }

void TRudivuzDLG::CollectRoots(TTreeNode* node) {
  for (; node; node = node->NextSibling()) {
    if (node->StateIndex() == csChecked)
      Snapshot->AddRoot(NormalizeFolderPath(QShellTreeView->GetNodePath(node)));
    else if (node->StateIndex() == csPartly)
      CollectRoots(node->FirstChild());
  }
}

void TRudivuzDLG::BuildClick() {
  Snapshot->ClearRoots();
  const std::string file = Trim(feRudivuzFileOUT->Text());
  if (file.empty()) {
    TransMessageDlg("$YTK0473", mtError, mbOK, 0);
    return;
  }
  std::string include = kMaskPresets[std::clamp(rgFileTypes->ItemIndex(), 0, 2)];
  if (cbIncludeFiles->Checked()) include += " " + edIncludeFiles->Text();
  const std::string exclude = cbExcludeFiles->Checked() ? edExcludeFiles->Text() : std::string();
  // Refused before the walk: a mask text the file cannot store would fail only at the save.
  if (include.size() > kMaxFrzMaskBytes || exclude.size() > kMaxFrzMaskBytes) {
    TransMessageDlg(kMasksTooLongText, mtError, mbOK, 0);
    return;
  }
  StopRequested = false;
  for (TControl* c : std::initializer_list<TControl*>{QShellTreeView, feRudivuzFileOUT, rgFileTypes, mbStart})
    c->SetEnabled(false);
  mbStop->SetEnabled(true);
  EventCount = 0;
  ChangeCount = 0;
  bool written = false;
  {
  // Also when an error leaves the build for the window's handler, which shows it.
  struct Closing {
    TRudivuzDLG* d;
    ~Closing() {
      d->Snapshot->ClearRoots();
      d->StatusBar->SetPanelText(0, "");
      for (TControl* c :
           std::initializer_list<TControl*>{d->QShellTreeView, d->feRudivuzFileOUT, d->rgFileTypes, d->mbStart})
        c->SetEnabled(true);
      d->mbStop->SetEnabled(false);
    }
  } closing{this};
  try {
    Snapshot->SetIncludeMasks(include);
    Snapshot->SetExcludeMasks(exclude);
    PrepareMaskLists();
    CollectRoots(QShellTreeView->FirstRoot());
    Snapshot->BuildSnapshot(rgCreateDBMode->ItemIndex() == 1);
    std::string bytes;
    DWORD error = 0;
    if (!Snapshot->SaveToStream(bytes))
      TransMessageDlg(kMasksTooLongText, mtError, mbOK, 0);
    else if (!WriteSnapshotFile(file, bytes, error))
      ShowMsgDlg(file + ": " + SystemErrorText(error), mtError, mbOK, 0);
    else
      written = true;
  } catch (const EAbort&) {
    // Stopped: nothing is written.
  }
  }
  if (written) {
    // The usual next step is to compare against it, so the compare page starts with it.
    feRudivuzFileIN->SetText(file);
    ShowMsgDlg(TranslateStr("$YTK3310") + "\r\n" + file, mtInformation, mbOK, 0);
  }
}

void TRudivuzDLG::CompareClick() {
  StopRequested = false;
  Snapshot->ClearRoots();
  const std::string file = Trim(feRudivuzFileIN->Text());
  if (file.empty()) {
    TransMessageDlg("$YTK0473", mtError, mbOK, 0);
    return;
  }
  const DWORD attr = GetFileAttributesN(file);
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowMsgDlg(TranslateStr("$YTK0478 ") + file, mtError, mbOK, 0);
    return;
  }
  EventCount = 0;
  mbStart1->SetEnabled(false);
  mbStop1->SetEnabled(true);
  lvFoundFiles->Clear();
  CompareLogMemo->Clear();
  Log("$YTK0288 ");
  // Also when an error leaves the compare for the window's handler, which shows it: what was
  // found stays listed, and the log does not call the compare finished.
  struct Closing {
    TRudivuzDLG* d;
    bool ended = false;
    ~Closing() {
      d->lvFoundFiles->Sort();
      if (ended) d->Log(d->StopRequested ? "$YTK1045" : "$YTK1046");
      d->StatusBar->SetPanelText(0, "");
      d->mbStart1->SetEnabled(true);
      d->mbStop1->SetEnabled(false);
    }
  } closing{this};
  try {
    std::string bytes;
    const bool read = ReadFileCapped(file, kMaxFrzFileBytes, bytes);
    pcCompareDiskDB->SetActivePageIndex(1);
    if (!read || !Snapshot->LoadFromStream(bytes)) {
      ShowMsgDlg(TranslateStr("$YTK0656 ") + file, mtError, mbOK, 0);
    } else {
      Log(TranslateStr("$YTK0072 ") + SnapshotTimeText(Snapshot->Header.Created));
      PrepareMaskLists();
      if (Snapshot->Header.Mode == 1) {
        Log("$YTK0249");
        rgCompareMode->SetItemIndex(1);
      }
      const bool fast = rgCompareMode->ItemIndex() == 1;
      Log(fast ? "$YTK0121" : "$YTK1043");
      Snapshot->CompareSnapshot(fast);
    }
  } catch (const EAbort&) {
    // Stopped: what was found stays listed.
  }
  closing.ended = true;
}

void TRudivuzDLG::QuarantineCheckedClick() {
  for (int i = 0; i < lvFoundFiles->Count(); ++i) {
    TListItem* item = lvFoundFiles->Item(i);
    if (!item->Checked()) continue;
    CopyToInfected(RemovalSettings(), item->Caption(), TranslateStr("$YTK0222"), "Quarantine");
    Log("$YTK1109 " + item->Caption() + " $YTK0980");
  }
}

void TRudivuzDLG::DeleteCheckedClick() {
  DeleteCheckedFiles(
      *lvFoundFiles, [this](const std::string& line) { Log(line); }, CommandHandler, SettingsHandler);
}

bool ExecuteRudivuz(const TSetupTextHandler& settings, const THostCommandHandler& commands) {
  TRudivuzDLG dlg;
  return dlg.Execute(settings, commands) == mrOk;
}

}  // namespace ytk::app
