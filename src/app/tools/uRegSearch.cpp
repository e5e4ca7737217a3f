// The registry search window.
#include "app/tools/uRegSearch.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "app/shared/uGUIShared.h"
#include "app/shared/uListMarks.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/registry/qRegistry.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk::app {

using namespace forms;

namespace {

// Key paths of the rows: "\" and the subkey names; the registry API takes them without it.
std::string ApiPath(const std::string& path) { return !path.empty() && path[0] == '\\' ? path.substr(1) : path; }

// A hit row carries more than it shows: subitems 0 and 1 are the name and data columns, while 2
// (path without the root) and 3 (hit kind) have no column, and Data holds the root. AddHit fills
// them in this layout, so both places must change together.
std::string RowPath(TListItem* it) { return it->SubItem(2); }
std::string RowName(TListItem* it) { return it->SubItem(0); }
// Text that is no number gives -1, which equals no TRegHitKind; such a row would be handled as a
// value row.
int RowKind(TListItem* it) { return static_cast<int>(StrToInt64Def(it->SubItem(3), -1)); }
RootKey RowRoot(TListItem* it) { return static_cast<RootKey>(it->Data); }

}  // namespace

TOpenRegedit RegSearchOpenRegedit = [](bool mayStart, const std::string& keyPath, const std::string& valueName) {
  OpenRegeditAt(mayStart, keyPath, valueName);
};

TRegSearchDLG::TRegSearchDLG() : TForm(nullptr, "RegSearchDLG") {
  SetCaption("$YTK0758");
  HelpKeyword = "t_regsearch";
  KeyPreview = true;
  Position = TFormPosition::ScreenCenter;
  SetClientSize(720, 480);
  MinWidth = 560;
  MinHeight = 360;

  StatusBar1 = new TStatusBar(this, "StatusBar1");
  StatusBar1->SetSimplePanel(true);
  StatusBar1->SetAlign(TAlign::Bottom);
  auto* top = new TPanel(this, "pnTop");
  top->BevelOuter = TBevel::None;
  top->SetBounds(0, 0, 720, 40);
  top->SetAlign(TAlign::Top);
  auto* Label1 = new TLabel(top, "Label1", "$YTK0555:");
  Label1->SetBounds(8, 12, 100, 16);
  edSearchTest = new TEdit(top, "edSearchTest");
  edSearchTest->SetBounds(110, 9, 290, 21);
  mbStart = new TBitBtn(top, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  // GUIShared is null until the shared form has been made; the buttons then simply stay without
  // pictures.
  if (GUIShared) mbStart->SetGlyph(GUIShared->imgStart, 0);
  mbStart->SetBounds(408, 7, 95, 25);
  mbStop = new TBitBtn(top, "mbStop", TBitBtnKind::Custom, "$YTK1053");
  if (GUIShared) mbStop->SetGlyph(GUIShared->imgStop, 0);
  mbStop->SetBounds(508, 7, 95, 25);
  mbStop->SetEnabled(false);
  mbSave = new TBitBtn(top, "mbSave", TBitBtnKind::Custom, "$YTK1032");
  if (GUIShared) mbSave->SetGlyph(GUIShared->ilButtons, bpSave);
  mbSave->SetBounds(608, 7, 100, 25);

  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  auto* tsLog = new TTabSheet(PageControl1, "tsLog", "$YTK0868");
  LogMemo = new TMemo(tsLog, "LogMemo", false);
  LogMemo->SetReadOnly(true);
  LogMemo->SetAlign(TAlign::Client);
  auto* tsFound = new TTabSheet(PageControl1, "tsFound", "$YTK0456");
  auto* pnFound = new TPanel(tsFound, "pnFound");
  pnFound->BevelOuter = TBevel::None;
  pnFound->SetBounds(0, 0, 700, 34);
  pnFound->SetAlign(TAlign::Bottom);
  mbExpReg = new TBitBtn(pnFound, "mbExpReg", TBitBtnKind::Custom, "$YTK1021");
  mbExpReg->SetBounds(4, 4, 150, 25);
  mbDelKey = new TBitBtn(pnFound, "mbDelKey", TBitBtnKind::Custom, "$YTK1087");
  if (GUIShared) mbDelKey->SetGlyph(GUIShared->ilButtons, bpDelete);
  mbDelKey->SetBounds(160, 4, 150, 25);
  lvFoundKeys = new TListView(tsFound, "lvFoundKeys");
  lvFoundKeys->SetAlign(TAlign::Client);
  lvFoundKeys->SetCheckboxes(true);
  lvFoundKeys->SetRowSelect(true);
  lvFoundKeys->AddColumn("$YTK0336", 400);
  lvFoundKeys->AddColumn("$YTK0693", 120);
  lvFoundKeys->AddColumn("$YTK0290", 160);
  // The value column takes the rest of the width, so no untitled filler shows after it.
  lvFoundKeys->OnResize = [](TControl& c) {
    SendMessageA(c.Handle(), LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
  };
  pmFound = new TPopupMenu(this, "pmFound");
  pmSelectAll = new TMenuItem(pmFound, "pmSelectAll", "$YTK0173");
  pmUnSelectAll = new TMenuItem(pmFound, "pmUnSelectAll", "$YTK1004");
  pmInvertSelect = new TMenuItem(pmFound, "pmInvertSelect", "$YTK0309");
  new TMenuItem(pmFound, "N1", "-");
  pmOpenRegEdit = new TMenuItem(pmFound, "pmOpenRegEdit", "$YTK0609");
  lvFoundKeys->PopupMenu = pmFound;
  pmSelectAll->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundKeys, TListMarks::All); };
  pmUnSelectAll->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundKeys, TListMarks::None); };
  pmInvertSelect->OnClick = [this](TMenuItem&) { MarkListItems(*lvFoundKeys, TListMarks::Invert); };
  pmOpenRegEdit->OnClick = [this](TMenuItem&) { pmOpenRegEditClick(); };

  auto* tsOptions = new TTabSheet(PageControl1, "tsOptions", "$YTK0697");
  auto* gbRoots = new TGroupBox(tsOptions, "gbRoots", " $YTK0312 ");
  gbRoots->SetBounds(8, 8, 300, 116);
  auto root = [&](const char* name, const char* caption, int y, bool on) {
    auto* c = new TCheckBox(gbRoots, name, caption);
    c->SetBounds(10, y, 280, 20);
    c->SetChecked(on);
    return c;
  };
  cbSearchInHKLM = root("cbSearchInHKLM", "HKEY_LOCAL_MACHINE", 20, true);
  cbSearchInHKCU = root("cbSearchInHKCU", "HKEY_CURRENT_USER", 42, true);
  cbSearchInHKCR = root("cbSearchInHKCR", "HKEY_CLASSES_ROOT", 64, true);
  // The roots overlap: Windows maps HKEY_CURRENT_USER into HKEY_USERS and merges HKEY_CLASSES_ROOT
  // from the Classes keys of machine and user. One stored value can therefore be listed under two
  // roots when both are checked.
  cbSearchInHKUS = root("cbSearchInHKUS", "HKEY_USERS", 86, false);
  auto* gbWhere = new TGroupBox(tsOptions, "gbWhere", " $YTK0857 ");
  gbWhere->SetBounds(316, 8, 300, 94);
  auto where = [&](const char* name, const char* caption, int y) {
    auto* c = new TCheckBox(gbWhere, name, caption);
    c->SetBounds(10, y, 280, 20);
    c->SetChecked(true);
    return c;
  };
  cbSearchInKeyName = where("cbSearchInKeyName", "$YTK0299", 20);
  cbSearchInParamName = where("cbSearchInParamName", "$YTK0298", 42);
  cbSearchInParamVal = where("cbSearchInParamVal", "$YTK0291", 64);

  SaveDialog1 = new TSaveDialog(this, "SaveDialog1");
  SaveDialog1->DefaultExt = "reg";
  SaveDialog1->FileName = "Export";
  SaveDialog1->Filter = "$YTK1130";
  SaveDialog1->Title = "$YTK1154";
  SaveDialog2 = new TSaveDialog(this, "SaveDialog2");
  SaveDialog2->DefaultExt = "txt";
  SaveDialog2->FileName = "Export";
  SaveDialog2->Filter = "$YTK1057";
  SaveDialog2->Title = "$YTK1027";

  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  // Only sets the flag. The click arrives while SearchKey pumps messages, and the flag is read on
  // entry to a key, so values of the keys already open are still gone through before the walk
  // ends.
  mbStop->OnClick = [this](TControl&) { StopRequested = true; };
  mbSave->OnClick = [this](TControl&) { mbSaveClick(); };
  mbExpReg->OnClick = [this](TControl&) { mbExpRegClick(); };
  mbDelKey->OnClick = [this](TControl&) { mbDelKeyClick(); };
  TranslateForm(*this);
  lvFoundKeys->OnResize(*lvFoundKeys);  // the size it was laid out at
}

void TRegSearchDLG::Log(const std::string& text) { LogMemo->AddLine(TranslateStr(text)); }

// Runs the whole search on the calling thread and returns when it has ended; the window stays
// alive through the ProcessMessages calls in SearchKey. Start and the edit are disabled meanwhile,
// because a click handled in there would otherwise begin a second run inside the first and change
// text_ under it.
void TRegSearchDLG::mbStartClick() {
  // The edit keeps the text as typed; only the comparison ignores letter case.
  const std::string typed = Trim(edSearchTest->Text());
  text_ = AnsiLowerCase(typed);
  edSearchTest->SetText(typed);
  // An empty text is refused here because SearchKey relies on text_ being non-empty: every string
  // contains the empty one, so each key and string value would be a hit.
  if (text_.empty()) {
    TransMessageDlg("$YTK0489", mtError, mbOK, 0);
    return;
  }
  LogMemo->Clear();
  lvFoundKeys->Clear();
  // Without a comparison of its own the list falls back to captions in the Sort at the end, which
  // brings the rows of one key together for ExportLines.
  lvFoundKeys->OnCompare = nullptr;
  StopRequested = false;
  stringValues_ = 0;
  edSearchTest->SetEnabled(false);
  mbStart->SetEnabled(false);
  mbStop->SetEnabled(true);
  try {
    Log("$YTK0438");
    Log("$YTK0286 \"" + typed + "\"");
    const struct {
      TCheckBox* box;
      RootKey key;
    } roots[] = {{cbSearchInHKLM, kHkeyLocalMachine},
                 {cbSearchInHKCU, kHkeyCurrentUser},
                 {cbSearchInHKCR, kHkeyClassesRoot},
                 {cbSearchInHKUS, kHkeyUsers}};
    // Has its EndUpdate on both ways out, after the loop and in the catch; a new exit from the try
    // block needs one as well.
    lvFoundKeys->BeginUpdate();
    for (const auto& r : roots) {
      if (!r.box->Checked()) continue;
      Log("-- $YTK0751 " + RootKeyToStr(r.key) + " --");
      // The empty path stands for the root itself. After Stop, the remaining checked roots still
      // get their log line, but this call returns at its first test.
      SearchKey(r.key, "");
    }
    lvFoundKeys->EndUpdate();
    Log(StopRequested ? "$YTK0774" : "-- $YTK0759 --");
    Log("$YTK0866: " + std::to_string(SearchedKeyCount));
  } catch (const std::exception& e) {
    lvFoundKeys->EndUpdate();
    AddToLog(std::string("[RegSearch] ") + e.what(), kLogError);
  }
  // Reached after success, Stop and a caught exception alike, so the controls come back each time
  // and the hits found so far stay listed.
  StatusBar1->SetSimpleText("");
  edSearchTest->SetEnabled(true);
  mbStart->SetEnabled(true);
  mbStop->SetEnabled(false);
  lvFoundKeys->Sort();  // by caption
}

void TRegSearchDLG::AddHit(RootKey root, const std::string& path, const std::string& name, const std::string& data,
                           TRegHitKind kind) {
  // The caption is the root's name followed by the path, as in "[...]" headers of a .reg file. The
  // registry calls need root and path apart, which is why both are also stored in the row.
  const std::string caption = RootKeyToStr(root) + path;
  Log(caption + "\\" + name + " = " + data);
  TListItem* it = lvFoundKeys->Add(caption, static_cast<intptr_t>(root));
  it->SetSubItem(0, name);
  it->SetSubItem(1, data);
  it->SetSubItem(2, path);
  it->SetSubItem(3, std::to_string(kind));
}

// Walks depth first: tests the path, descends into the subkeys, then tests the key's own string
// values. Each level keeps its key open during the descent. The root is depth 0, so keys up to
// kMaxRegSearchDepth levels below it are entered.
void TRegSearchDLG::SearchKey(RootKey root, const std::string& path, int depth) {
  if (StopRequested || depth > kMaxRegSearchDepth) return;
  StatusBar1->SetSimpleText(path);
  // The whole path is compared, not just the last name: searching "foo" lists \Foo and also
  // \Foo\Bar, and a text with a backslash can match across levels. The test precedes the opening,
  // so a key that cannot be read can still be a hit. The root's own name is not part of the path.
  if (cbSearchInKeyName->Checked() && ContainsStr(AnsiLowerCase(path), text_)) AddHit(root, path, "", "", rhKeyPath);
  TRegistry reg;
  reg.SetRootKey(root);
  // Read access only: a key that may be read but not written is still searched.
  if (!reg.OpenKeyReadOnly(ApiPath(path))) return;
  std::vector<std::string> subkeys;
  reg.GetKeyNames(subkeys);
  for (const std::string& name : subkeys)
    if (!name.empty()) SearchKey(root, path + "\\" + name, depth + 1);
  std::vector<std::string> values;
  reg.GetValueNames(values);
  for (const std::string& name : values) {
    uint32_t type = 0;
    // Other types are passed over before the name test too, so a REG_DWORD value is not found by
    // its name either.
    if (!reg.GetRegType(name, type) || (type != kRegSz && type != kRegExpandSz)) continue;
    std::string data;
    try {
      data = reg.ReadString(name);
    } catch (const ERegistryException&) {
      // An unreadable value keeps its chance to match by name; its empty data cannot match, as
      // text_ is never empty in a run.
      data.clear();
    }
    // The two tests are independent: a value matching by name and by data gets two rows, and the
    // name row has an empty data column.
    if (cbSearchInParamName->Checked() && ContainsStr(AnsiLowerCase(name), text_))
      AddHit(root, path, name, "", rhValueName);
    if (cbSearchInParamVal->Checked() && ContainsStr(AnsiLowerCase(data), text_))
      AddHit(root, path, name, data, rhValueData);
    // This pump and the one per ten keys let Stop through and repaint the window; this one matters
    // in a key with very many values, where no key is finished for long.
    if (++stringValues_ % 255 == 0) Application().ProcessMessages();
  }
  ++SearchedKeyCount;
  if (SearchedKeyCount % 10 == 0) Application().ProcessMessages();
}

// Goes through the rows in list order and starts a new header when the caption changes. Two
// checked rows for value A of key K, one by name and one by data, give an empty line, "[K]" and a
// single line for A. Rows of K that are not adjacent only repeat the header.
std::vector<std::string> TRegSearchDLG::ExportLines(bool wholeKeys) {
  std::vector<std::string> lines{"REGEDIT4"};
  std::string last;
  bool first = true;
  std::vector<std::string> written;  // value names under the current header
  // Remembering it limits the warning to one for consecutive rows of the same key.
  std::string skipped;  // the last key left out
  for (int i = 0; i < lvFoundKeys->Count(); ++i) {
    TListItem* it = lvFoundKeys->Item(i);
    if (!it->Checked()) continue;
    if (RowKind(it) == rhKeyPath && wholeKeys) {
      // The tree brings headers of its own, so a value line added straight after it would land
      // under the wrong key; resetting first prevents that even when the caption equals last.
      ExportRegKey(RowRoot(it), ApiPath(RowPath(it)), lines);
      first = true;  // the next value row names its key again
      continue;
    }
    // A key whose path cannot stand in the file is left out, its values with it.
    if (!RegExportableName(it->Caption())) {
      if (it->Caption() != skipped) AddToLog("$YTK5200 " + VisibleControlChars(it->Caption()), kLogWarning);
      skipped = it->Caption();
      continue;
    }
    if (first || it->Caption() != last) {
      lines.push_back("");
      lines.push_back("[" + it->Caption() + "]");
      last = it->Caption();
      first = false;
      written.clear();
    }
    if (RowKind(it) == rhKeyPath) continue;  // the header alone: importing it changes no value
    // A value found by name and by data is one value: it is written once.
    if (std::find(written.begin(), written.end(), RowName(it)) != written.end()) continue;
    written.push_back(RowName(it));
    // The data is read again, with its own type: an import then never blanks or retypes it.
    TRegistry reg;
    reg.SetRootKey(RowRoot(it));
    std::string line;
    // A key or value that has vanished since the search adds no line, though its header may
    // already stand.
    if (reg.OpenKeyReadOnly(ApiPath(RowPath(it))) && RegValueExportLine(reg, RowName(it), line, it->Caption()))
      lines.push_back(line);
  }
  return lines;
}

namespace {
// The result matters to mbDelKeyClick, which deletes nothing when the backup was not written.
bool SaveLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return WriteFileReplacing(file, RegFileText(lines, text));
}
}  // namespace

void TRegSearchDLG::mbExpRegClick() {
  if (!SaveDialog1->Execute() || SaveDialog1->FileName.empty()) return;
  if (!SaveLines(SaveDialog1->FileName, ExportLines(false)))
    TransMessageDlg(SaveDialog1->FileName + ": $YTK0682", mtError, mbOK, 0);
}

void TRegSearchDLG::mbSaveClick() {
  if (!SaveDialog2->Execute() || SaveDialog2->FileName.empty()) return;
  SaveLines(SaveDialog2->FileName, LogMemo->Lines());
}

void TRegSearchDLG::pmOpenRegEditClick() {
  TListItem* it = lvFoundKeys->Selected();
  // Acts on the highlighted row, not the checked ones. For a key hit the value name is empty.
  // Calling an empty std::function would throw, hence the second test.
  if (it && RegSearchOpenRegedit) RegSearchOpenRegedit(true, it->Caption(), RowName(it));
}

void TRegSearchDLG::mbDelKeyClick() {
  if (TransMessageDlg("$YTK1160 ??", mtConfirmation, mbOKCancel, 0) != mrOk) return;
  THourglass wait;
  // Nothing is deleted without a backup of what goes: the checked rows, keys with their trees.
  const std::string folder = GetWorkFolder(RemovalSettings(), kBackupFolderName, false);
  std::string backup;
  // Takes the first free number: with regsearch_1.reg and regsearch_2.reg present, the backup
  // becomes regsearch_3.reg. The name is appended directly, so folder has to end with a separator.
  for (int n = 1; n < 100000; ++n) {
    backup = folder + "regsearch_" + std::to_string(n) + ".reg";
    if (GetFileAttributesN(backup) == INVALID_FILE_ATTRIBUTES) break;
  }
  if (!ForceWorkFolder(RemovalSettings(), folder) || !SaveLines(backup, ExportLines(true))) {
    AddToLog("[RegSearch] $YTK3110 " + backup, kLogError);
    Log("$YTK6218 " + backup);
    return;
  }
  Log("-- $YTK1077 --");
  // The index moves on only when a row stays, since Delete shifts the next row into the same
  // place. Rows still checked afterwards are those that could not be removed.
  for (int i = 0; i < lvFoundKeys->Count();) {
    TListItem* it = lvFoundKeys->Item(i);
    if (!it->Checked()) {
      ++i;
      continue;
    }
    TRegistry reg;
    reg.SetRootKey(RowRoot(it));
    const std::string path = ApiPath(RowPath(it));
    const std::string caption = it->Caption();
    bool remove = false;
    if (RowKind(it) == rhKeyPath) {
      // Rows for keys or values below a deleted key later find their key gone and leave the list
      // through the "no longer exists" branches.
      if (reg.DeleteKey(path)) {
        Log("$YTK0336 " + caption + " $YTK1070");
        remove = true;
      } else if (!reg.KeyExists(path)) {
        Log("$YTK0336 " + caption + " - $YTK0337");
        remove = true;
      } else {
        Log("$YTK0336 " + caption + " - $YTK0683");
      }
    } else if (reg.OpenKey(path, false)) {
      // Of two rows for the same value, the first deletes it and the second finds it missing; both
      // count as done and are removed.
      const std::string name = RowName(it);
      const std::string head = "$YTK0336 " + caption + ", $YTK0694 " + name;
      if (reg.DeleteValue(name)) {
        Log(head + " $YTK1070");
        remove = true;
      } else if (reg.ValueExists(name)) {
        Log(head + " - $YTK0683");
      } else {
        Log(head + " - $YTK0622");
        remove = true;
      }
      reg.CloseKey();
    } else if (!reg.KeyExists(path)) {
      Log("$YTK0336 " + RowPath(it) + " - $YTK0337");
      remove = true;
    } else {
      // The key exists but could not be opened for writing, so the row stays.
      Log("$YTK0336 " + RowPath(it) + " - $YTK0683");
    }
    if (remove) {
      lvFoundKeys->Delete(it);
    } else {
      ++i;
    }
  }
  Log("-- $YTK1076 --");
}

// The text only fills the edit; the search waits for Start.
void ExecuteRegSearch(const std::string& initialText) {
  auto dlg = std::make_unique<TRegSearchDLG>();
  dlg->edSearchTest->SetText(Trim(initialText));
  dlg->ShowModal();
}

void InstallRegSearchForManagers() { RegistrySearchHook() = ExecuteRegSearch; }

}  // namespace ytk::app
