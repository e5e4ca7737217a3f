// The quarantine viewer.
#include "app/quarantine/uInfectedView.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/shared/uListMarks.h"
#include "app/quarantine/uQurantineByList.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qQuarantineArchive.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/qFilterCmp.h"
#include "forms/qTranslateForms.h"
#include "investigate/quarantine/uAutoQurantineForm.h"

namespace ytk::app {

using namespace forms;

namespace {

// Side files are a few hundred bytes; a larger one is not the store's.
constexpr uint64_t kMaxSideFileBytes = 64 * 1024;

std::string ReadSideFile(const std::string& path) {
  std::string text;
  HANDLE h = CreateFileN(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return text;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) <= kMaxSideFileBytes) {
    text.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
    text.resize(got);
  }
  CloseHandle(h);
  return text;
}

// Whether the side file's section "InfectedFile" has the key at all.
bool SideKeyPresent(const std::string& side, const char* key) {
  bool inSection = false;
  size_t from = 0;
  while (from <= side.size()) {
    size_t eol = side.find('\n', from);
    if (eol == std::string::npos) eol = side.size();
    const std::string line = Trim(side.substr(from, eol - from));
    from = eol + 1;
    if (!line.empty() && line[0] == '[') {
      inSection = SameText(line, "[InfectedFile]");
    } else if (inSection) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos && SameText(Trim(line.substr(0, eq)), key)) return true;
    }
  }
  return false;
}

// A key that is missing shows "?".
std::string ValueOrMark(const std::string& side, const char* key) {
  return SideKeyPresent(side, key) ? IniTextValue(side, "InfectedFile", key) : "?";
}

std::string LowerExt(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : AnsiLowerCase(name.substr(dot));
}

std::string Kilobytes(int64_t bytes, bool grouped) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / 1024.0);
  std::string s = buf;
  const size_t dot = s.find('.');
  s[dot] = SystemDecimalSeparator();
  if (grouped) {
    std::string whole = s.substr(0, dot), out;
    for (size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0 && whole[i - 1] != '-') out += ' ';
      out += whole[i];
    }
    s = out + s.substr(dot);
  }
  return s;
}

std::string SizeKey(const std::string& text) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(StrToInt64Def(Trim(text), 0)));
  return buf;
}

// The full path with "." and ".." resolved, so a path cannot climb out of the folder it names.
std::string FullPath(const std::string& path) { return FullPathN(path); }

}  // namespace

TInfectedView::TInfectedView() : TForm(nullptr, "InfectedView") {
  HelpKeyword = "t_infected";
  KeyPreview = true;
  Position = TFormPosition::ScreenCenter;
  SetClientSize(860, 480);
  MinWidth = 682;
  MinHeight = 470;
  StatusBar = new TStatusBar(this, "StatusBar");
  StatusBar->SetSimplePanel(true);
  StatusBar->SetAlign(TAlign::Bottom);

  auto* gbDirs = new TGroupBox(this, "gbDirs", " $YTK0691 ");
  gbDirs->SetBounds(0, 0, 170, 440);
  gbDirs->SetAlign(TAlign::Left);
  auto* pnDirButtons = new TPanel(gbDirs, "pnDirButtons");
  pnDirButtons->BevelOuter = TBevel::None;
  pnDirButtons->SetBounds(0, 0, 160, 64);
  pnDirButtons->SetAlign(TAlign::Bottom);
  mbDeleteFolder = new TBitBtn(pnDirButtons, "mbDeleteFolder", TBitBtnKind::Custom, "$YTK1090");
  mbDeleteFolder->SetBounds(4, 4, 152, 25);
  mbClearQurantine = new TBitBtn(pnDirButtons, "mbClearQurantine", TBitBtnKind::Custom, "$YTK0625");
  mbClearQurantine->SetBounds(4, 34, 152, 25);
  lbDirList = new TListBox(gbDirs, "lbDirList");
  lbDirList->SetAlign(TAlign::Client);
  PopupMenu1 = new TPopupMenu(this, "PopupMenu1");
  N1 = new TMenuItem(PopupMenu1, "N1", "$YTK0544");
  N1->SetShortCut(ShortCut(VK_F5, 0));
  lbDirList->PopupMenu = PopupMenu1;

  auto* right = new TPanel(this, "pnRight");
  right->BevelOuter = TBevel::None;
  right->SetAlign(TAlign::Client);
  auto* bar = new TPanel(right, "pnToolBar");
  bar->BevelOuter = TBevel::None;
  bar->SetBounds(0, 0, 690, 34);
  bar->SetAlign(TAlign::Top);
  auto button = [&](const char* name, const char* caption, const char* hint, int x, int width) {
    auto* b = new TSpeedButton(bar, name, caption);
    b->SetHint(hint);
    b->SetBounds(x, 4, width, 26);
    return b;
  };
  // Widths for the longer of the two languages' captions.
  sbDeleteFiles = button("sbDeleteFiles", "$YTK1084", "$YTK1089", 4, 112);
  sbCreateArchive = button("sbCreateArchive", "$YTK0069", "$YTK1024", 118, 130);
  sbRunAutoqurantine = button("sbRunAutoqurantine", "$YTK0037", "$YTK0186", 250, 172);
  sbRunAddByList = button("sbRunAddByList", "$YTK0218", "$YTK0356 ", 424, 134);
  sbRestoreFile = button("sbRestoreFile", "$YTK0134", "$YTK0136", 560, 112);
  lvFiles = new TListView(right, "lvFiles");
  lvFiles->SetAlign(TAlign::Client);
  lvFiles->SetCheckboxes(true);
  lvFiles->SetRowSelect(true);
  lvFiles->AddColumn("$YTK1109", 250);
  lvFiles->AddColumn("$YTK0804", 150);
  lvFiles->AddColumn("$YTK0302", 150);
  lvFiles->AddColumn("$YTK0892", 80);
  PopupMenu2 = new TPopupMenu(this, "PopupMenu2");
  N2 = new TMenuItem(PopupMenu2, "N2", "$YTK0177");
  N3 = new TMenuItem(PopupMenu2, "N3", "$YTK1005");
  N4 = new TMenuItem(PopupMenu2, "N4", "$YTK0309");
  new TMenuItem(PopupMenu2, "N5", "-");
  N6 = new TMenuItem(PopupMenu2, "N6", "$YTK0544");
  N6->SetShortCut(ShortCut(VK_F5, 0));
  lvFiles->PopupMenu = PopupMenu2;
  sdSaveZip = new TSaveDialog(this, "sdSaveZip");
  sdSaveZip->DefaultExt = "zip";
  sdSaveZip->Filter = "$YTK0068";
  sdSaveZip->Title = "$YTK0782";

  auto mark = [this](TListMarks how) {
    MarkListItems(*lvFiles, how);
    ShowSelection();
  };
  N2->OnClick = [mark](TMenuItem&) { mark(TListMarks::All); };
  N3->OnClick = [mark](TMenuItem&) { mark(TListMarks::None); };
  N4->OnClick = [mark](TMenuItem&) { mark(TListMarks::Invert); };
  N1->OnClick = [this](TMenuItem&) { RefreshFolderList(); };
  N6->OnClick = [this](TMenuItem&) { RefreshFolderList(); };
  lbDirList->OnClick = [this](TControl&) { LoadSelectedFolder(); };
  lvFiles->OnColumnClick = [this](TControl&, int column) { SortBy(column); };
  lvFiles->OnChange = [this](TControl&, TListItem&, TItemChange change) {
    if (change == TItemChange::State) ShowSelection();
  };
  mbDeleteFolder->OnClick = [this](TControl&) { mbDeleteFolderClick(); };
  mbClearQurantine->OnClick = [this](TControl&) { mbClearQurantineClick(); };
  sbDeleteFiles->OnClick = [this](TControl&) { sbDeleteFilesClick(); };
  sbRestoreFile->OnClick = [this](TControl&) { sbRestoreFileClick(); };
  sbCreateArchive->OnClick = [this](TControl&) { sbCreateArchiveClick(); };
  sbRunAddByList->OnClick = [this](TControl&) {
    ExecuteQuarantineByList();
    RefreshFolderList();
  };
  sbRunAutoqurantine->OnClick = [this](TControl&) {
    ShowAutoQuarantine();
    RefreshFolderList();
  };
  TranslateForm(*this);
}

void TInfectedView::Execute(const std::string& storeName, const std::string& captionKey, bool show) {
  SetCaption(TranslateStr(captionKey));
  base_ = GetWorkFolder(RemovalSettings(), storeName, true);
  RefreshFolderList();
  // The folders come first: a key pressed at opening must not reach "Delete the folder".
  if (lbDirList->Handle()) SetFocusedControl(lbDirList->Handle());
  if (show) ShowModal();
}

std::string TInfectedView::GetSelectedFolder() const {
  const int i = lbDirList->ItemIndex();
  return i >= 0 ? lbDirList->Item(i) : std::string();
}

void TInfectedView::RefreshFolderList() {
  lbDirList->Clear();
  const std::vector<std::string> folders = QuarantineStoreFolders(base_);
  for (const std::string& f : folders) lbDirList->AddItem(f);
  if (!folders.empty()) lbDirList->SetItemIndex(static_cast<int>(folders.size()) - 1);
  mbDeleteFolder->SetEnabled(!folders.empty());
  mbClearQurantine->SetEnabled(!folders.empty());
  LoadSelectedFolder();
}

void TInfectedView::LoadSelectedFolder() { LoadFolderFiles(GetSelectedFolder()); }

void TInfectedView::LoadFolderFiles(const std::string& folder) {
  summary_.clear();
  StatusBar->SetSimpleText("");
  lvFiles->Clear();
  if (folder.empty()) return;
  const std::string dir = base_ + folder + "\\";
  int count = 0;
  int64_t total = 0;
  lvFiles->BeginUpdate();
  for (const TQuarantineArchiveItem& item : QuarantineFolderItems(base_, folder)) {
    const std::string side = ReadSideFile(dir + item.SideFile);
    TListItem* it = lvFiles->Add(ValueOrMark(side, "SRC"));
    it->SetSubItem(0, ValueOrMark(side, "Virus"));
    it->SetSubItem(1, ValueOrMark(side, "Infected"));
    it->SetSubItem(2, ValueOrMark(side, "Size"));
    ++count;
    total += StrToInt64Def(IniTextValue(side, "InfectedFile", "Size"), 0);
  }
  lvFiles->EndUpdate();
  SortBy(sortColumn_);
  summary_ = TranslateStr("$YTK0350: " + std::to_string(count) + ", $YTK1171: " + Kilobytes(total, false) + " $YTK1191");
  StatusBar->SetSimpleText(summary_);
}

void TInfectedView::SortBy(int column) {
  sortColumn_ = column;
  lvFiles->OnCompare = [column](TListItem& a, TListItem& b, int& compare) {
    compare = 0;
    if (column == 0) {
      compare = CompareText(a.Caption(), b.Caption());
      return;
    }
    if (a.SubItemCount() < column || b.SubItemCount() < column) return;
    const std::string x = a.SubItem(column - 1), y = b.SubItem(column - 1);
    compare = column == 3 ? CompareText(SizeKey(x), SizeKey(y)) : CompareText(x, y);
  };
  lvFiles->Sort();
}

void TInfectedView::ShowSelection() {
  int checked = 0;
  int64_t bytes = 0;
  for (int i = 0; i < lvFiles->Count(); ++i) {
    TListItem* it = lvFiles->Item(i);
    if (!it->Checked()) continue;
    ++checked;
    bytes += StrToInt64Def(it->SubItem(2), 0);
  }
  if (checked == 0) {
    StatusBar->SetSimpleText(summary_);
    return;
  }
  StatusBar->SetSimpleText(summary_ + TranslateStr(". $YTK1811 " + std::to_string(checked) + ", $YTK1171: " +
                                                   Kilobytes(bytes, true) + " $YTK1191"));
}

bool TInfectedView::DeleteQuarantineFolder(const std::string& path) {
  const std::string full = FullPath(path);
  // The program's folder ends in "\": the test stops on a folder boundary.
  const std::string& own = RemovalSettings().ProgramFolderLower;
  if (full.empty() || own.empty() || !StartsText(own, AnsiLowerCase(full + "\\"))) {
    TransMessageDlg("$YTK0635 " + path + " $YTK0476", mtError, mbOK, 0);
    return false;
  }
  const std::string dir = NormalizeFolderPath(full);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(dir + "*.*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string ext = LowerExt(NameFromWide(fd.cFileName));
      // A read-only mark does not keep an entry.
      if (ext == ".ini" || ext == ".dta" || ext == ".dte") DeleteFileAt(dir + NameFromWide(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  RemoveFolderAt(NormalizePathNoTrailingSlash(dir));
  return GetFileAttributesN(NormalizePathNoTrailingSlash(dir)) == INVALID_FILE_ATTRIBUTES;
}

void TInfectedView::mbDeleteFolderClick() {
  const std::string name = Trim(GetSelectedFolder());
  if (name.empty()) return;
  if (TransMessageDlg("$YTK0165 " + name, mtConfirmation, mbYesNo, 0) == mrYes) {
    if (DeleteQuarantineFolder(base_ + name))
      TransMessageDlg("$YTK0690 " + name + " $YTK1105", mtInformation, mbOK, 0);
    else
      TransMessageDlg("$YTK0685 " + name, mtError, mbOK, 0);
  }
  RefreshFolderList();
}

void TInfectedView::mbClearQurantineClick() {
  if (lbDirList->ItemCount() == 0) {
    TransMessageDlg("$YTK0526 ", mtError, mbOK, 0);
    return;
  }
  if (TransMessageDlg("$YTK0625", mtConfirmation, mbYesNo, 0) != mrYes) return;
  bool all = true;
  for (int i = 0; i < lbDirList->ItemCount() && all; ++i) all = DeleteQuarantineFolder(base_ + lbDirList->Item(i));
  if (all)
    TransMessageDlg("$YTK0627", mtInformation, mbOK, 0);
  else
    TransMessageDlg("$YTK0670 ", mtError, mbOK, 0);
  RefreshFolderList();
}

bool TInfectedView::AnyFileChecked() const {
  for (int i = 0; i < lvFiles->Count(); ++i)
    if (lvFiles->Item(i)->Checked()) return true;
  // A question about "the selected files" with none selected would be answered for nothing.
  TransMessageDlg("$YTK0120", mtError, mbOK, 0);
  return false;
}

void TInfectedView::sbDeleteFilesClick() {
  if (!AnyFileChecked()) return;
  if (TransMessageDlg("$YTK1088", mtConfirmation, mbYesNo, 0) != mrYes) return;
  const std::string dir = base_ + GetSelectedFolder() + "\\";
  for (int i = 0; i < lvFiles->Count(); ++i) {
    TListItem* it = lvFiles->Item(i);
    if (!it->Checked()) continue;
    // Only a plain name of this folder: a side file cannot send the deletion elsewhere.
    const std::string data = ExtractFileName(it->SubItem(1));
    if (data.empty() || data == "?") continue;
    DeleteFileAt(dir + data);
    DeleteFileAt(dir + ChangeFileExt(data, ".ini"));
  }
  LoadSelectedFolder();
}

void TInfectedView::sbRestoreFileClick() {
  if (!AnyFileChecked()) return;
  if (TransMessageDlg("$YTK0136", mtConfirmation, mbYesNo, 0) != mrYes) return;
  const std::string dir = base_ + GetSelectedFolder() + "\\";
  for (int i = 0; i < lvFiles->Count(); ++i) {
    TListItem* it = lvFiles->Item(i);
    const std::string data = ExtractFileName(it->SubItem(1));
    if (!it->Checked() || data.empty() || data == "?") continue;
    const std::string side = ReadSideFile(dir + ChangeFileExt(data, ".ini"));
    const std::string src = IniTextValue(side, "InfectedFile", "Src");
    const bool masked = StrToInt64Def(IniTextValue(side, "InfectedFile", "Encrypted"), 0) != 0 ||
                        SameText(IniTextValue(side, "InfectedFile", "Encrypted"), "true");
    // Never over an existing file, and never through a link planted on the way to it.
    if (src.empty() || GetFileAttributesN(src) != INVALID_FILE_ATTRIBUTES) continue;
    TObjectCheck check = TObjectCheck::kNotOpened;
    if (!RestoreFileMasked(dir + data, src, masked, &check)) {
      if (check == TObjectCheck::kLinkOnPath || check == TObjectCheck::kNotSame) {
        LogObjectRefusal("$YTK7808", src, check);
        continue;
      }
      TransMessageDlg("$YTK0136: " + src, mtError, mbOK, 0);
      return;
    }
  }
}

void TInfectedView::ZipCheckedFiles(const std::string& archive, const std::string& password,
                                    const std::string& infoFiles) {
  std::vector<TQuarantineArchiveItem> items;
  const std::string folder = GetSelectedFolder();
  for (int i = 0; i < lvFiles->Count(); ++i) {
    TListItem* it = lvFiles->Item(i);
    if (!it->Checked()) continue;
    const std::string data = ExtractFileName(it->SubItem(1));
    if (data.empty() || data == "?") continue;
    items.push_back({folder, ChangeFileExt(data, ".ini"), data});
  }
  ZipQuarantineFiles(base_, items, archive, password, infoFiles);
}

void TInfectedView::sbCreateArchiveClick() {
  if (!AnyFileChecked()) return;
  sdSaveZip->FileName = "ytk_" + AnsiLowerCase(GetSelectedFolder()) + ".zip";
  if (!sdSaveZip->Execute() || Trim(sdSaveZip->FileName).empty()) return;
  try {
    ZipCheckedFiles(sdSaveZip->FileName, QuarantineArchivePassword(), "");
  } catch (const std::exception& e) {
    TransMessageDlg(e.what(), mtError, mbOK, 0);
  }
}

void ExecuteInfectedView(const std::string& storeName, const std::string& captionKey) {
  auto view = std::make_unique<TInfectedView>();
  view->Execute(storeName, captionKey, true);
}

}  // namespace ytk::app
