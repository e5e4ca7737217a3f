// The manager window frame.
#include "investigate/frame/qManagerForm.h"

#include <algorithm>

#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/report/qReportFileFacts.h"
#include "forms/ComCtrls.h"
#include "forms/FormHelp.h"
#include "forms/TestHooks.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

using namespace forms;

// Builds the window the managers share and saves their reports. The constructor creates the
// buttons, menu and dialog; a derived class then calls FinishLayout, which creates Grid, and
// CurrentItem, ListChanged and the drawing need that grid. After the list is read, ListChanged
// sets the row count and runs the grid's click handler, so the buttons follow the chosen row
// through FollowCurrentRow and UpdateButtons. The hook and the shared pictures are program-wide
// objects handed out by reference, and Buttons is read while a window's buttons are being created,
// so it must be set before then.
std::function<void(const std::string& text)>& RegistrySearchHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void OpenRegistrySearch(const std::string& text) {
  if (RegistrySearchHook()) RegistrySearchHook()(text);
}

TSharedPictures& SharedPictures() {
  static TSharedPictures pictures;
  return pictures;
}

// The casts let one call serve both button kinds; a null button fails both, and nothing changes.
void SetRunPicture(TButton* button, TImageList* picture) {
  if (!picture || picture->Count() < 1) return;
  if (auto* b = dynamic_cast<TBitBtn*>(button)) b->SetGlyph(picture, 0);
  if (auto* b = dynamic_cast<TSpeedButton*>(button)) b->SetGlyph(picture, 0);
}

TDrawGrid* NewManagerGrid(TControl* parent, const std::string& name, const std::vector<int>& widths) {
  auto* g = new TDrawGrid(parent, name);
  g->SetAlign(TAlign::Client);
  g->SetColCount(static_cast<int>(widths.size()));
  for (size_t i = 0; i < widths.size(); ++i) g->SetColWidth(static_cast<int>(i), widths[i]);
  // No row until the list is read, and none chosen until the user chooses one; the chosen row
  // is marked whole, since the buttons act on the row, not on a cell.
  g->SetRowCount(1);
  g->Options |= goRowSelect;
  g->ClearRow();
  return g;
}

TManagerForm::TManagerForm(const std::string& name, const std::string& caption, const std::string& helpKeyword,
                           int width, int height)
    : TForm(nullptr, name) {
  SetCaption(caption);
  HelpKeyword = helpKeyword;
  KeyPreview = true;
  SetClientSize(width, height);
  Position = TFormPosition::ScreenCenter;
  TFont f;
  f.Height = -13;
  SetFont(f);
  TopPanel = new TPanel(this, "Panel1");
  TopPanel->SetAlign(TAlign::Top);
  TopPanel->SetBounds(0, 0, width, 32);
  // The captions show only where the shared pictures are missing.
  sbSaveProcLog = AddButton("sbSaveProcLog", "$YTK1032", "$YTK1032", 0);
  sbRefreshPr = AddButton("sbRefreshPr", "$YTK0546", "$YTK0545", 1);
  sbVyxRep = AddButton("sbVyxRep", "$YTK1797", "MD5", 2);
  sbCopyToQurantine = AddButton("sbCopyToQurantine", "$YTK0360", "$YTK3900", 3);
  sbQuarantineAll = AddButton("sbQuarantineAll", "$YTK0368", "$YTK3901", 8);
  mbEnableItem = AddButton("mbEnableItem", "$YTK0888", "$YTK3902", 4);
  mbDisableItem = AddButton("mbDisableItem", "$YTK0240", "$YTK3903", 5);
  mbDeleteItem = AddButton("mbDeleteItem", "$YTK1095", "$YTK3904", 6);
  mbRepairItem = AddButton("mbRepairItem", "$YTK0135", "$YTK3905", 7);
  RowButtons = {sbVyxRep, sbCopyToQurantine, mbEnableItem, mbDisableItem, mbDeleteItem, mbRepairItem};
  GridPopup = new TPopupMenu(this, "pmPopUp");
  N3 = new TMenuItem(GridPopup, "N3", "$YTK0360");
  new TMenuItem(GridPopup, "N4", "-");
  pmiGoogle = new TMenuItem(GridPopup, "pmiGoogle", "$YTK0752");
  pmiYandex = new TMenuItem(GridPopup, "pmiYandex", "$YTK0754");
  pmiRambler = new TMenuItem(GridPopup, "pmiRambler", "$YTK0753");
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "htm";
  SaveDialog->Filter = "$YTK0015";

  HelpOnF1(*this);
  sbSaveProcLog->OnClick = [this](TControl&) { SaveReport(); };
  // The item and its text are looked up at the click, not now, so a manager's own WebSearchText is
  // used. Without a chosen item nothing is searched.
  auto web = [this](void (*search)(const std::string&)) {
    const int i = CurrentItem();
    if (i >= 0) search(WebSearchText(i));
  };
  pmiGoogle->OnClick = [web](TMenuItem&) { web(WebSearchGoogle); };
  pmiYandex->OnClick = [web](TMenuItem&) { web(WebSearchYandex); };
  pmiRambler->OnClick = [web](TMenuItem&) { web(WebSearchRambler); };
  sbVyxRep->OnClick = [this](TControl&) {
    const int i = CurrentItem();
    if (i >= 0 && !List().File(i).empty()) OpenVyxWhitelistPage(List().File(i));
  };
}

// A button is 44 wide and the next starts 46 further on: 4, 50, 96. That leaves the gap of 2 by
// which FitCaptionButtons knows neighbours. A picture number outside the shared list, such as the
// default -1, gives a button with its caption.
TSpeedButton* TManagerForm::AddButton(const std::string& name, const std::string& hint, const std::string& caption,
                                      int picture) {
  TImageList* images = SharedPictures().Buttons;
  const bool pictured = images && picture >= 0 && picture < images->Count();
  auto* b = new TSpeedButton(TopPanel, name, pictured ? std::string() : caption);
  if (pictured) b->SetGlyph(images, picture);
  b->SetBounds(nextLeft_, 3, 44, 26);
  b->SetHint(hint);
  nextLeft_ += 46;
  return b;
}

// Calls the virtual ColumnCount, so it must run from the derived constructor or later, not from
// this class's own. Controls a manager adds to RowButtons before this call are disabled here with
// the rest.
void TManagerForm::FinishLayout(TControl* gridParent) {
  Grid = new TDrawGrid(gridParent ? gridParent : this, "Grid");
  Grid->SetAlign(TAlign::Client);
  Grid->SetColCount(ColumnCount());
  Grid->PopupMenu = GridPopup;
  Grid->OnDrawCell = [this](TDrawGrid&, int col, int row, const RECT& r, int state) { DrawCell(col, row, r, state); };
  Grid->OnClick = [this](TControl&) { FollowCurrentRow(); };
  // No row until the list is read, and none chosen until the user chooses one; the chosen row
  // is marked whole, since the buttons act on the row, not on a cell.
  Grid->SetRowCount(1);
  Grid->Options |= goRowSelect;
  Grid->ClearRow();
  for (TControl* b : RowButtons) b->SetEnabled(false);
  // Translation comes first, since the widths are measured on the caption as shown.
  TranslateForm(*this);
  FitCaptionButtons(*TopPanel);
}

void FitCaptionButtons(TControl& panel) {
  // Our speed buttons keep 6 pixels around their text on each side (forms/Buttons.cpp).
  constexpr int kEdges = 2 * 6;
  // Buttons laid out one after the other stand this far apart; a control further off (the
  // autoruns filter at the right) keeps its place unless a grown button reaches it.
  constexpr int kNextGap = 2;
  // oldRight follows the layout as it was, newRight the layout being made. With buttons at 4, 50
  // and 96, each 44 wide, a first caption needing 70 gives newRight 74; the second has a gap of 50
  // - 48 = 2 and moves to 76. Were the second hidden, oldRight would still go on to 94, so the
  // third, again with a gap of 2, would take 76.
  int rowTop = -1, oldRight = 0, newRight = 0;
  for (TControl* c : panel.Controls()) {
    if (rowTop < 0 && dynamic_cast<TSpeedButton*>(c)) rowTop = c->Top();
    if (rowTop < 0 || c->Top() != rowTop) continue;
    const int gap = c->Left() - oldRight;
    oldRight = c->Left() + c->Width();
    // A hidden button gives up its place.
    if (!c->Visible()) continue;
    int width = c->Width();
    auto* b = dynamic_cast<TSpeedButton*>(c);
    if (b && !b->Caption().empty())
      width = std::max(width, static_cast<int>(TextExtent(b->Handle(), b->Font(), b->Caption()).cx) + kEdges);
    const int left = gap <= kNextGap ? newRight + std::max(gap, 0) : std::max(c->Left(), newRight + kNextGap);
    if (left != c->Left() || width != c->Width()) c->SetBounds(left, c->Top(), width, c->Height());
    newRight = left + width;
  }
}

// Row 1 is item 0. With three items, rows 1 to 3 give 0 to 2, while the header or a stale row 4
// gives -1. The cast is there because List is not const.
int TManagerForm::CurrentItem() const {
  const int n = const_cast<TManagerForm*>(this)->List().Count();
  return IsItemRow(Grid->Row(), n) ? Grid->Row() - 1 : -1;
}

void TManagerForm::RefreshOnF5(std::function<void()> refresh) {
  // The earlier handler is copied before it is replaced, so the newest one sees the key first.
  // Assigning OnKeyDown after this call would drop both F5 and the F1 help.
  auto earlier = OnKeyDown;
  OnKeyDown = [refresh = std::move(refresh), earlier](TControl& s, uint16_t& key, int shift) {
    if (key == VK_F5) {
      key = 0;
      refresh();
      return;
    }
    if (earlier) earlier(s, key, shift);
  };
}

void TManagerForm::ListChanged() {
  Grid->SetRowCount(GridRowCount(List().Count()));
  Grid->Invalidate();
  // The handler is run directly, so the buttons are set for the new list even when the user clicks
  // nothing; otherwise they could keep the state of an item that is gone.
  if (Grid->OnClick) Grid->OnClick(*Grid);
}

bool TManagerForm::PathColumn(int col) const {
  const std::string title = ColumnTitle(col);
  return title == "$YTK1109" || title == "$YTK0778" || title == "$YTK1159";
}

void TManagerForm::FollowCurrentRow() {
  const int i = CurrentItem();
  for (TControl* b : RowButtons) b->SetEnabled(i >= 0);
  if (i >= 0) UpdateButtons(i);
}

// State -1 matches neither test, so an item that cannot be switched has both buttons disabled.
// sbVyxRep, mbDeleteItem and mbRepairItem are not touched and stay enabled from FollowCurrentRow.
void TManagerForm::UpdateButtons(int item) {
  TManagerList& l = List();
  const int32_t state = l.State(item);
  mbEnableItem->SetEnabled(state == 0);
  mbDisableItem->SetEnabled(state == 1);
  sbCopyToQurantine->SetEnabled(l.CheckResult(item) != 0);
}

void TManagerForm::DrawCell(int col, int row, const RECT& rect, int state) {
  TCanvas* c = Grid->Canvas();
  if (row == 0) {
    Grid->DrawCellText(rect, TranslateStr(ColumnTitle(col)));
    return;
  }
  TManagerList& l = List();
  // Drawing follows the list, never the row count.
  if (!IsItemRow(row, l.Count())) return;
  const int item = row - 1;
  const bool marked = (state & (gdSelected | gdFocused)) != 0;
  TColor colour = RowColour(item);
  // A manager's own colour wins over the green of a vouched item. In a marked row the colour goes
  // to the background, in another row to the text.
  if (colour == clDefault && l.CheckResult(item) == 0) colour = clGreen;
  if (colour != clDefault) {
    if (marked) {
      c->BrushColor = colour;
      c->FillRect(rect);
    } else {
      c->Font.Color = colour;
    }
  }
  const std::string text = CellText(item, col);
  if (col == 0 && StateIcons()) {
    // A box of 13 by 13, one pixel below the cell's top; the text is then moved 13 to the right to
    // clear it. State 1 is ticked, 0 is empty, and below 0 is drawn inactive.
    RECT box{rect.left, rect.top + 1, rect.left + 13, rect.top + 14};
    const int32_t s = l.State(item);
    UINT flags = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (s == 1) flags |= DFCS_CHECKED;
    if (s < 0) flags |= DFCS_INACTIVE;
    DrawFrameControl(c->Handle(), &box, DFC_BUTTON, flags);
    Grid->DrawCellText(rect, text, 13, PathColumn(col) ? TCellEllipsis::Path : TCellEllipsis::End);
  } else {
    Grid->DrawCellText(rect, text, 0, PathColumn(col) ? TCellEllipsis::Path : TCellEllipsis::End);
  }
}

void TManagerForm::SaveReport() {
  SaveManagerReport(*SaveDialog, ReportTitleKey(), ReportFileName(),
                    [this](std::vector<std::string>& list) { AddToHTMLLog(list, false); });
}

void SaveManagerReport(TSaveDialog& dialog, const std::string& titleKey, const std::string& fileName,
                       const std::function<void(std::vector<std::string>& list)>& addTable) {
  TReportTexts texts;
  std::vector<std::string> list = ReportPageHead(AnsiCodePage());
  list.insert(list.end(), ReportBodyStart.begin(), ReportBodyStart.end());
  // The title is translated here because addTable need not do it. AddManagerHtmlTable does
  // translate the whole list, including the lines already in it.
  list.push_back(TranslateStr("<H2 align=center>" + titleKey + "</H2>"));
  addTable(list);
  list.push_back("</BODY></HTML>");
  texts.Finish(list);
  texts.End();
  SaveReportPage(dialog, list, fileName);
}

void SaveReportPage(TSaveDialog& dialog, const std::vector<std::string>& page, const std::string& defaultName) {
  dialog.FileName = defaultName;
  if (!dialog.Execute() || dialog.FileName.empty()) return;
  try {
    std::string text;
    for (const std::string& l : page) text += l + "\r\n";
    // A failed write returns before OpenReport, so the user is not offered a page that was not
    // written.
    if (!WriteFileReplacing(dialog.FileName, text)) return;
    OpenReport(dialog.FileName, true);
  } catch (...) {
    // Saving or opening fails quietly: the user sees no page.
  }
}

}  // namespace ytk
