// The file search window.
#include "app/tools/uFileSearch.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/mainwindow/Unit1.h"
#include "app/scan/uFileDeleteModeDLG.h"
#include "app/shared/uGUIShared.h"
#include "app/shared/uListMarks.h"
#include "core/files/qFileNames.h"
#include "core/files/qFileSearch.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/security/wintrust.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "forms/Application.h"
#include "forms/EAbort.h"
#include "forms/qTranslateForms.h"

namespace ytk::app {

using namespace forms;

namespace {

// The local date of a FILETIME as whole days since 1899-12-30 (0 for a zero time).
int64_t LocalDays(const FILETIME& t) {
  return static_cast<int64_t>(std::floor(LocalDateTimeFromFileTime(FileTimeToU64(t))));
}

int64_t WholeNumber(const std::string& text) { return StrToInt64Def(Trim(text), 0); }

int64_t DateDays(const std::string& text) {
  double v = 0;
  return ReadFilterDate(text, &v) ? static_cast<int64_t>(v) : 0;
}

// A hit's date column as a number that sorts like the time ("DD.MM.YYYY HH:NN:SS"); 0 unreadable.
int64_t TimeTextKey(const std::string& s) {
  int d, m, y, h, n, sec;
  if (std::sscanf(s.c_str(), "%2d.%2d.%4d %2d:%2d:%2d", &d, &m, &y, &h, &n, &sec) != 6) return 0;
  return ((((int64_t{y} * 100 + m) * 100 + d) * 100 + h) * 100 + n) * 100 + sec;
}

}  // namespace

std::vector<std::string> FileSearchMasks(const std::string& text) {
  std::string t = Trim(text);
  for (char& c : t)
    if (c == ';' || c == ' ') c = ',';
  t += ',';
  std::vector<std::string> masks;
  size_t from = 0;
  for (size_t comma; (comma = t.find(',', from)) != std::string::npos; from = comma + 1) {
    const std::string piece = AnsiLowerCase(Trim(t.substr(from, comma - from)));
    if (!piece.empty()) masks.push_back(piece);
  }
  return masks;
}

bool FilterConditionHolds(int cond, int64_t value, int64_t a, int64_t b) {
  switch (cond) {
    case 0: return value == a;
    case 1: return value != a;
    case 2: return value > a;
    case 3: return value < a;
    case 4: return value >= a && value <= b;
    case 5: return value < a || value > b;
    default: return true;
  }
}

bool FileContainsText(const std::string& path, const std::string& lowerText) {
  if (lowerText.empty() || lowerText.size() >= kFileSearchBlockBytes) return false;
  HANDLE h = CreateFileN(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string block(kFileSearchBlockBytes, '\0');
  bool found = false;
  int64_t pos = 0;
  for (;;) {
    LARGE_INTEGER at;
    at.QuadPart = pos;
    DWORD got = 0;
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
        !ReadFile(h, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) || got == 0)
      break;
    const std::string lowered = AnsiLowerCase(std::string_view(block.data(), got));
    if (lowered.find(lowerText) != std::string::npos) {
      found = true;
      break;
    }
    if (got < lowerText.size() || got < block.size()) break;  // the end of the file
    pos += static_cast<int64_t>(got - lowerText.size());
  }
  CloseHandle(h);
  return found;
}

std::string FileSearchTimeText(uint64_t fileTime) {
  FILETIME ft{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)}, local{};
  SYSTEMTIME st{};
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour,
                st.wMinute, st.wSecond);
  return buf;
}

TFileSearchDLG::TFileSearchDLG() : TForm(nullptr, "FileSearchDLG") {
  SetCaption("$YTK0776");
  HelpKeyword = "t_filesearch";
  KeyPreview = true;
  Position = TFormPosition::ScreenCenter;
  SetClientSize(860, 560);
  MinWidth = 640;
  MinHeight = 480;

  StatusBar = new TStatusBar(this, "StatusBar");
  // The counts' part holds seven-digit counts in the language in use.
  StatusBar->SetPanels({450, std::max(200, StatusBar->PartWidthFor(CountsText(9999999, 9999999))), 50});
  StatusBar->SetAlign(TAlign::Bottom);

  auto* top = new TPanel(this, "pnTop");
  top->BevelOuter = TBevel::None;
  top->SetBounds(0, 0, 860, 250);
  top->SetAlign(TAlign::Top);
  auto* gbTree = new TGroupBox(top, "gbTree", " $YTK0531 ");
  gbTree->SetBounds(0, 0, 250, 250);
  gbTree->SetAlign(TAlign::Left);
  QShellTreeView = new TQShellTreeView(gbTree, "QShellTreeView");
  QShellTreeView->SetAlign(TAlign::Client);
  if (GUIShared) QShellTreeView->SetStateImages(GUIShared->ilStateImageList);
  pmTree = new TPopupMenu(this, "pmTree");
  N17 = new TMenuItem(pmTree, "N17", "$YTK0175");
  N17->Tag = 1;
  N18 = new TMenuItem(pmTree, "N18", "$YTK0174");
  N18->Tag = 2;
  N19 = new TMenuItem(pmTree, "N19", "$YTK0176");
  N19->Tag = 3;
  new TMenuItem(pmTree, "N20", "-");
  N21 = new TMenuItem(pmTree, "N21", "$YTK0544");
  N21->SetShortCut(ShortCut(VK_F5, 0));
  QShellTreeView->PopupMenu = pmTree;
  for (TMenuItem* m : {N17, N18, N19}) m->OnClick = [this](TMenuItem& s) { N17Click(s.Tag); };
  N21->OnClick = [this](TMenuItem&) { N21Click(); };
  QShellTreeView->OnTreeNodeStateIconClick = [this](TQCheckTreeView&, TTreeNode& node) { TreeStateIconClick(node); };
  QShellTreeView->OnKeyPress = [this](TControl&, char& key) {
    if (key != ' ') return;
    if (TTreeNode* n = QShellTreeView->Selected()) TreeStateIconClick(*n);
    key = 0;
  };

  auto* gbOptions = new TGroupBox(top, "gbOptions", " $YTK6203 ");
  gbOptions->SetAlign(TAlign::Client);
  auto* Label1 = new TLabel(gbOptions, "Label1", "$YTK6204:");
  Label1->SetBounds(8, 22, 90, 16);
  edFilter = new TComboBox(gbOptions, "edFilter", TComboStyle::DropDown);
  edFilter->SetBounds(100, 18, 390, 21);
  edFilter->SetItems({"*.exe", "*.dll", "*.sys", "*.exe *.dll *.sys *.ocx", "*.cab", "*.*"});
  edFilter->SetText("*.exe");
  auto* gbFilters = new TGroupBox(gbOptions, "gbFilters", " $YTK6205 ");
  gbFilters->SetBounds(8, 44, 490, 110);
  auto makeFilter = [&](const char* name, TFilterEditMode mode, const char* caption, int y) {
    auto* f = new TFilterEdit(gbFilters, name);
    f->SetBounds(6, y, 476, 30);
    f->FilterEditTranslateEvent = [](TFilterEdit&, const std::string& s) { return TranslateStr(s); };
    f->SetFilterEditMode(mode);
    f->SetCaption(caption);
    f->SetFilterCaptionWidth(130);
    f->SetFilterComboWidth(150);
    f->SetAutoValidate(true);
    f->SetFilterOn(false);
    return f;
  };
  feSize = makeFilter("feSize", TFilterEditMode::femNumber, "$YTK0894", 16);
  feDateC = makeFilter("feDateC", TFilterEditMode::femDate, "$YTK0207", 46);
  feDateM = makeFilter("feDateM", TFilterEditMode::femDate, "$YTK0204", 76);
  cbSearchText = new TCheckBox(gbOptions, "cbSearchText", "$YTK1014");
  cbSearchText->SetBounds(8, 160, 140, 20);
  edText = new TEdit(gbOptions, "edText");
  edText->SetBounds(150, 158, 348, 21);
  cbExcludeGoodFiles = new TCheckBox(gbOptions, "cbExcludeGoodFiles", "$YTK0315");
  cbExcludeGoodFiles->SetBounds(8, 184, 490, 20);
  cbExcludeWindowsTrusted = new TCheckBox(gbOptions, "cbExcludeWindowsTrusted", "$YTK0316");
  cbExcludeWindowsTrusted->SetHint("$YTK0838");
  cbExcludeWindowsTrusted->SetBounds(8, 204, 490, 20);
  cbAddFiles = new TCheckBox(gbOptions, "cbAddFiles", "$YTK0227");
  cbAddFiles->SetBounds(8, 224, 300, 20);
  mbStart = new TBitBtn(gbOptions, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  if (GUIShared) mbStart->SetGlyph(GUIShared->imgStart, 0);
  mbStart->SetHint("$YTK0280");
  mbStart->SetBounds(504, 18, 90, 25);
  mbStop = new TBitBtn(gbOptions, "mbStop", TBitBtnKind::Custom, "$YTK1053");
  if (GUIShared) mbStop->SetGlyph(GUIShared->imgStop, 0);
  mbStop->SetHint("$YTK0601");
  mbStop->SetBounds(504, 48, 90, 25);
  mbStop->SetEnabled(false);
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbStop->OnClick = [this](TControl&) { StopRequested = true; };

  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  auto* tsLog = new TTabSheet(PageControl1, "tsLog", "$YTK0868");
  LogMemo = new TMemo(tsLog, "LogMemo", false);
  LogMemo->SetReadOnly(true);
  LogMemo->SetAlign(TAlign::Client);
  auto* tsFound = new TTabSheet(PageControl1, "tsFound", "$YTK0458");
  auto* pnFound = new TPanel(tsFound, "pnFound");
  pnFound->BevelOuter = TBevel::None;
  pnFound->SetBounds(0, 0, 800, 34);
  pnFound->SetAlign(TAlign::Bottom);
  sbCopyToQurantine = new TBitBtn(pnFound, "sbCopyToQurantine", TBitBtnKind::Custom, "$YTK0371");
  if (GUIShared) sbCopyToQurantine->SetGlyph(GUIShared->ilButtons, bpQuarantine);
  sbCopyToQurantine->SetBounds(4, 4, 290, 25);
  mbDelete = new TBitBtn(pnFound, "mbDelete", TBitBtnKind::Custom, "$YTK1088");
  if (GUIShared) mbDelete->SetGlyph(GUIShared->ilButtons, bpDelete);
  mbDelete->SetBounds(300, 4, 200, 25);
  sbCopyToQurantine->OnClick = [this](TControl&) { sbCopyToQurantineClick(); };
  mbDelete->OnClick = [this](TControl&) { mbDeleteClick(); };
  lvFoundFiles = new TListView(tsFound, "lvFoundFiles");
  lvFoundFiles->SetAlign(TAlign::Client);
  lvFoundFiles->SetCheckboxes(true);
  lvFoundFiles->SetRowSelect(true);
  lvFoundFiles->AddColumn("$YTK1109", 400);
  lvFoundFiles->AddColumn("$YTK0892", 100);
  lvFoundFiles->AddColumn("$YTK0207", 120);
  lvFoundFiles->AddColumn("$YTK0205", 120);
  lvFoundFiles->OnColumnClick = [this](TControl&, int column) { SortBy(column); };
  pmFound = new TPopupMenu(this, "pmFound");
  pmSelectAll = new TMenuItem(pmFound, "pmSelectAll", "$YTK0173");
  pmUnSelectAll = new TMenuItem(pmFound, "pmUnSelectAll", "$YTK1004");
  pmInvertSelect = new TMenuItem(pmFound, "pmInvertSelect", "$YTK0309");
  lvFoundFiles->PopupMenu = pmFound;
  pmSelectAll->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundFiles, TListMarks::All); };
  pmUnSelectAll->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundFiles, TListMarks::None); };
  pmInvertSelect->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundFiles, TListMarks::Invert); };

  Timer1 = new TTimer(this, "Timer1", 1000);
  Timer1->OnTimer = [this](TTimer&) { StatusBar->SetPanelText(1, CountsText(CheckedCount, FoundCount)); };

  FillTree();
  TranslateForm(*this);
  edFilter->SetText("*.exe");  // after the translation, which rebuilds the list and its text
}

std::string TFileSearchDLG::CountsText(int64_t checked, int64_t found) {
  return TranslateStr("$YTK6211 " + std::to_string(checked) + ", $YTK6212 " + std::to_string(found));
}

void TFileSearchDLG::FillTree() {
  QShellTreeView->ClearTree();
  char drives[512] = {};
  const DWORD n = GetLogicalDriveStringsA(sizeof drives - 1, drives);
  if (n == 0 || n >= sizeof drives) return;
  for (const char* d = drives; *d; d += std::strlen(d) + 1) QShellTreeView->AddRootNode(d);
}

void TFileSearchDLG::N21Click() { FillTree(); }

void TFileSearchDLG::N17Click(int tag) {
  const UINT want = tag == 1 ? DRIVE_FIXED : tag == 2 ? DRIVE_CDROM : DRIVE_REMOVABLE;
  for (TTreeNode* n = QShellTreeView->FirstRoot(); n; n = n->NextSibling())
    if (GetDriveTypeA((QShellTreeView->GetNodePath(n) + "\\").c_str()) == want) n->SetStateIndex(csChecked);
}

void TFileSearchDLG::TreeStateIconClick(TTreeNode& node) {
  const int s = node.StateIndex();
  const int next = (s == csUnchecked || s == csPartly) ? csChecked : csUnchecked;
  node.SetStateIndex(next);
  QShellTreeView->SetChildrenState(&node, next);
  SetParentStatus(node.Parent());
}

void TFileSearchDLG::SetParentStatus(TTreeNode* node) {
  for (; node; node = node->Parent()) {
    std::vector<int> states;
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling()) states.push_back(c->StateIndex());
    if (states.empty()) return;
    node->SetStateIndex(ParentStateFromChildren(states));
  }
}

bool TFileSearchDLG::Execute(TSetupTextHandler settings, THostCommandHandler commands) {
  settings_ = std::move(settings);
  commands_ = std::move(commands);
  MaskList.clear();
  const bool trust = WinTrustAvailable();
  cbExcludeWindowsTrusted->SetEnabled(trust);
  if (!trust) cbExcludeWindowsTrusted->SetChecked(false);
  return ShowModal() == mrOk;
}

void TFileSearchDLG::Log(const std::string& text) { LogMemo->AddLine(TranslateStr(text)); }

void TFileSearchDLG::mbStartClick() {
  CheckedCount = FoundCount = 0;
  if (!cbAddFiles->Checked()) lvFoundFiles->Clear();
  LogMemo->Clear();
  StopRequested = false;
  try {
    MaskList = FileSearchMasks(edFilter->Text());
    SearchText = AnsiLowerCase(Trim(edText->Text()));
    edFilter->SetEnabled(false);
    mbStart->SetEnabled(false);
    mbStop->SetEnabled(true);
    // 64-bit sizes: files of 2 GiB and more compare by their real size.
    SizeFrom = WholeNumber(feSize->FilterText1());
    SizeTo = WholeNumber(feSize->FilterText2());
    // The control's own D.M.YYYY reader: the system's short date form may read the same text as
    // nothing (an English locale writes the month first).
    CreatedFrom = DateDays(feDateC->FilterText1());
    CreatedTo = DateDays(feDateC->FilterText2());
    ModifiedFrom = DateDays(feDateM->FilterText1());
    ModifiedTo = DateDays(feDateM->FilterText2());
    if (MaskList.empty()) {
      TransMessageDlg("$YTK0472", mtError, mbOK, 0);
    } else if (cbSearchText->Checked() && SearchText.empty()) {
      TransMessageDlg("$YTK0470", mtError, mbOK, 0);
    } else if (feSize->FilterOn() && !feSize->Validate()) {
      TransMessageDlg("$YTK0513 " + feSize->ValidateMessage(), mtError, mbOK, 0);
    } else if (feDateC->FilterOn() && !feDateC->Validate()) {
      TransMessageDlg("$YTK0508 " + feDateC->ValidateMessage(), mtError, mbOK, 0);
    } else if (feDateM->FilterOn() && !feDateM->Validate()) {
      TransMessageDlg("$YTK0508 " + feDateM->ValidateMessage(), mtError, mbOK, 0);
    } else {
      Log("$YTK0777 " + edFilter->Text());
      lvFoundFiles->BeginUpdate();
      try {
        for (TTreeNode* n = QShellTreeView->FirstRoot(); n; n = n->NextSibling()) SearchNode(n);
      } catch (...) {
        lvFoundFiles->EndUpdate();
        throw;
      }
      lvFoundFiles->EndUpdate();
    }
  } catch (const EAbort&) {
    // the stop: the closing lines below still run
  } catch (const std::exception& e) {
    AddToLog(std::string("[FileSearch] ") + e.what(), kLogError);
  }
  Log("$YTK0775");
  Log("$YTK0864 " + std::to_string(CheckedCount) + ", $YTK0459 " + std::to_string(FoundCount));
  StatusBar->SetPanelText(0, "");
  edFilter->SetEnabled(true);
  mbStart->SetEnabled(true);
  mbStop->SetEnabled(false);
}

void TFileSearchDLG::SearchNode(TTreeNode* node) {
  if (node->StateIndex() == csChecked) {
    SearchFolder(NormalizeFolderPath(QShellTreeView->GetNodePath(node)));
  } else if (node->StateIndex() == csPartly) {
    for (TTreeNode* c = node->FirstChild(); c; c = c->NextSibling())
      if (c->StateIndex() == csChecked || c->StateIndex() == csPartly) SearchNode(c);
  }
}

void TFileSearchDLG::SearchFolder(const std::string& folderIn, int depth) {
  const std::string folder = NormalizeFolderPath(folderIn);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(folder + "*.*").c_str(), &fd);
  Application().ProcessMessages();
  StatusBar->SetPanelText(0, folder);
  if (h == INVALID_HANDLE_VALUE) return;
  struct Closer {
    HANDLE h;
    ~Closer() { FindClose(h); }
  } closer{h};
  int count = 0;
  do {
    if (StopRequested) {
      Log("$YTK0580");
      Abort();
    }
    if (++count % 32 == 0) Application().ProcessMessages();
    const std::string name = NameFromWide(fd.cFileName);
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ++CheckedCount;
      if (FileMatches(folder, &fd)) {
        Log(folder + name);
        TListItem* it = lvFoundFiles->Add(folder + name);
        const uint64_t size = (uint64_t{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow;
        it->SetSubItem(0, std::to_string(size));
        it->SetSubItem(1, FileSearchTimeText(FileTimeToU64(fd.ftCreationTime)));
        it->SetSubItem(2, FileSearchTimeText(FileTimeToU64(fd.ftLastWriteTime)));
        ++FoundCount;
      }
    } else if (name != "." && name != ".." && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) &&
               // junctions and symbolic links (Wine lists Unix links so) can lead back up the tree
               !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < kMaxFileSearchDepth) {
      SearchFolder(folder + name, depth + 1);
    }
  } while (FindNextFileW(h, &fd));
}

bool TFileSearchDLG::FileMatches(const std::string& folder, const void* findData) {
  const auto& fd = *static_cast<const WIN32_FIND_DATAW*>(findData);
  const std::string name = NameFromWide(fd.cFileName);
  if (!MatchesMaskList(name, MaskList)) return false;
  const int64_t size = static_cast<int64_t>((uint64_t{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow);
  if (feSize->FilterOn() && !FilterConditionHolds(feSize->TekFilterItemIndex(), size, SizeFrom, SizeTo))
    return false;
  if (feDateC->FilterOn() &&
      !FilterConditionHolds(feDateC->TekFilterItemIndex(), LocalDays(fd.ftCreationTime), CreatedFrom, CreatedTo))
    return false;
  if (feDateM->FilterOn() && !FilterConditionHolds(feDateM->TekFilterItemIndex(), LocalDays(fd.ftLastWriteTime),
                                                   ModifiedFrom, ModifiedTo))
    return false;
  const std::string path = folder + name;
  if (cbSearchText->Checked() && !FileContainsText(path, SearchText)) return false;
  if (cbExcludeGoodFiles->Checked() && Ctx().FileSignCheck && Ctx().FileSignCheck->CheckFile(path, false) == 0)
    return false;
  if (cbExcludeWindowsTrusted->Checked()) {
    try {
      if (CheckFileInCatalog(path, WinTrustLevel)) return false;
    } catch (const std::exception& e) {
      AddToLog(path + " = " + e.what(), kLogError);
    }
  }
  return true;
}

void TFileSearchDLG::SortBy(int column) {
  SortColumn = column;
  lvFoundFiles->OnCompare = [column](TListItem& a, TListItem& b, int& compare) {
    auto three = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (column) {
      case 0: compare = three(a.Caption(), b.Caption()); break;
      case 1: compare = three(StrToInt64Def(a.SubItem(0), 0), StrToInt64Def(b.SubItem(0), 0)); break;
      default: compare = three(TimeTextKey(a.SubItem(column - 1)), TimeTextKey(b.SubItem(column - 1))); break;
    }
  };
  lvFoundFiles->Sort();
}

void TFileSearchDLG::sbCopyToQurantineClick() {
  for (int i = 0; i < lvFoundFiles->Count(); ++i) {
    TListItem* it = lvFoundFiles->Item(i);
    if (!it->Checked()) continue;
    CopyToInfected(RemovalSettings(), it->Caption(), "$YTK0223", kQuarantineFolderName);
    Log("$YTK1109 " + it->Caption() + " $YTK0980");
  }
}

void TFileSearchDLG::mbDeleteClick() {
  DeleteCheckedFiles(
      *lvFoundFiles, [this](const std::string& line) { Log(line); }, commands_, settings_);
}

bool ExecuteFileSearch(TSetupTextHandler settings, THostCommandHandler commands) {
  auto dlg = std::make_unique<TFileSearchDLG>();
  return dlg->Execute(std::move(settings), std::move(commands));
}

}  // namespace ytk::app
