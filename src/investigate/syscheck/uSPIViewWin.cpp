// The Winsock provider window.
#include <windows.h>

#include <ctime>

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qSysHelpers.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"
#include "investigate/syscheck/uSPIView.h"

namespace ytk {

using namespace forms;

// Builds the Winsock provider window: a grid of name spaces, a grid of protocols and a page with
// the findings and the repair button. A button handler turns the grid row into a list index with
// CurrentRow, calls the model and, where the catalogues may have changed, calls Rows to bring
// grids, memo, notes and buttons into line. The model reloads itself after such a command, so the
// handlers call Rows and not RefreshList, which would read everything a second time. Execute loads
// the lists before the window is shown.
TSPIView* SPIViewForm = nullptr;

namespace {


TPanel* ButtonPanel(TControl* parent, const std::string& name) {
  auto* p = new TPanel(parent, name);
  p->SetAlign(TAlign::Bottom);
  // A height of 38 leaves 5 above and 5 below the buttons, which are 28 high and placed at 5.
  p->SetBounds(0, 0, 700, 38);
  return p;
}

// Buttons are 170 wide, and callers step the left edge by 174 to leave a gap of 4: 4, 178, 352,
// 526.
TBitBtn* Button(TControl* parent, const std::string& name, const std::string& caption, int left) {
  auto* b = new TBitBtn(parent, name, TBitBtnKind::Custom, caption);
  b->SetBounds(left, 5, 170, 28);
  return b;
}

}  // namespace

TSPIView::TSPIView() : TForm(nullptr, "SPIView") {
  SetCaption("$YTK0390");
  HelpKeyword = "t_LSP";
  KeyPreview = true;
  SetClientSize(732, 375);
  Position = TFormPosition::ScreenCenter;
  Panel1 = new TPanel(this, "Panel1");
  Panel1->SetAlign(TAlign::Top);
  Panel1->SetBounds(0, 0, 732, 36);
  sbRefresh = Button(Panel1, "sbRefresh", "$YTK0544", 4);
  sbRefresh->SetBounds(4, 4, 130, 28);
  mbCreateHTMLLog = Button(Panel1, "mbCreateHTMLLog", "$YTK1030", 140);
  mbCreateHTMLLog->SetBounds(140, 4, 130, 28);
  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  TabSheet1 = new TTabSheet(PageControl1, "TabSheet1", "$YTK0788");
  TabSheet2 = new TTabSheet(PageControl1, "TabSheet2", "$YTK0789");
  TabSheet3 = new TTabSheet(PageControl1, "TabSheet3", "$YTK0768");
  TPanel* p1 = ButtonPanel(TabSheet1, "Panel2");
  mbDeleteNameSpace = Button(p1, "mbDeleteNameSpace", "$YTK1084", 4);
  BitBtn2 = Button(p1, "BitBtn2", "$YTK0179", 178);
  BitBtn3 = Button(p1, "BitBtn3", "$YTK0109", 352);
  BitBtn3->Tag = 1;
  mbQuarantine = Button(p1, "mbQuarantine", "$YTK0375", 526);
  // An empty catalogue says so: on Windows every network program needs its entries.
  auto note = [](TTabSheet* sheet, const std::string& name, TLabel*& label) {
    auto* p = new TPanel(sheet, "pn" + name);
    p->SetAlign(TAlign::Bottom);
    p->SetBounds(0, 0, 724, 28);
    // The label goes back through the reference because Rows changes its caption later, while the
    // returned panel is what Rows shows and hides.
    label = new TLabel(p, "lb" + name);
    label->SetBounds(8, 6, 708, 16);
    label->SetCaption(TranslateStr("$YTK7706"));
    // Hidden until Rows finds the catalogue empty.
    p->SetVisible(false);
    return p;
  };
  pnNameSpacesNote = note(TabSheet1, "NameSpacesNote", lbNameSpacesNote);
  // Six widths here and three for the protocol grid match the caption arrays in Draw, which are
  // indexed by column directly.
  dgLSPList = NewManagerGrid(TabSheet1, "dgLSPList", {220, 110, 360, 439, 299, 64});
  TPanel* p2 = ButtonPanel(TabSheet2, "Panel3");
  BitBtn7 = Button(p2, "BitBtn7", "$YTK1084", 4);
  BitBtn5 = Button(p2, "BitBtn5", "$YTK0375", 178);
  pnProtocolsNote = note(TabSheet2, "ProtocolsNote", lbProtocolsNote);
  dgProtocolList = NewManagerGrid(TabSheet2, "dgProtocolList", {362, 308, 513});
  TPanel* p3 = ButtonPanel(TabSheet3, "Panel4");
  mbFullAutoRepair = Button(p3, "mbFullAutoRepair", "$YTK0044", 4);
  mbFullAutoRepair->SetBounds(4, 5, 250, 28);
  mmLSPErrors = new TMemo(TabSheet3, "mmLSPErrors", false);
  mmLSPErrors->SetAlign(TAlign::Client);
  mmLSPErrors->SetReadOnly(true);
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "htm";
  SaveDialog->Filter = "$YTK0015";

  dgLSPList->OnDrawCell = [this](TDrawGrid& g, int col, int row, const RECT& r, int) { Draw(g, true, col, row, r); };
  dgProtocolList->OnDrawCell = [this](TDrawGrid& g, int col, int row, const RECT& r, int) {
    Draw(g, false, col, row, r);
  };
  dgLSPList->OnClick = [this](TControl&) { RowButtons(); };
  dgProtocolList->OnClick = [this](TControl&) { RowButtons(); };
  sbRefresh->OnClick = [this](TControl&) { RefreshList(); };
  mbCreateHTMLLog->OnClick = [this](TControl&) { SaveReport(); };
  mbDeleteNameSpace->OnClick = [this](TControl&) {
    // The index is worked out at the moment of the click, as a refresh may have changed the list
    // since the row was chosen. A result of -1 ends the handler.
    const int i = CurrentRow(*dgLSPList, Lsp.NameSpaces.size());
    if (i < 0) return;
    const std::string q = TranslateStr("$YTK0166") + " \"" + Lsp.NameSpaces[i].DisplayString + "\"";
    // The question above takes the name first: DeleteNameSpace reloads the list, after which i may
    // name another entry or none.
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) Model.DeleteNameSpace(i);
    Rows();
  };
  // Shared by the two buttons below. The model reloads even when the engine refuses, so Rows shows
  // the state the catalogue really has.
  auto enable = [this](bool on) {
    const int i = CurrentRow(*dgLSPList, Lsp.NameSpaces.size());
    if (i < 0) return;
    Model.SetNameSpaceEnabled(i, on);
    Rows();
  };
  // The helper is captured by value because the handlers outlive the constructor's local variable.
  BitBtn2->OnClick = [enable](TControl&) { enable(false); };
  BitBtn3->OnClick = [enable](TControl&) { enable(true); };
  BitBtn7->OnClick = [this](TControl&) {
    const int i = CurrentRow(*dgProtocolList, Lsp.Protocols.size());
    if (i < 0) return;
    const std::string q = TranslateStr("$YTK0167") + " \"" + Lsp.Protocols[i].ProtocolName + "\"";
    // DeleteProtocol works by position, so nothing may reload the protocol list between CurrentRow
    // and this call.
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) Model.DeleteProtocol(i);
    Rows();
  };
  auto quarantined = [](const std::string& file) {
    TransMessageDlg(TranslateStr("$YTK1109 ") + file + TranslateStr(" $YTK0980"), mtConfirmation, mbOK, 0);
  };
  mbQuarantine->OnClick = [this, quarantined](TControl&) {
    const int i = CurrentRow(*dgLSPList, Lsp.NameSpaces.size());
    if (i < 0) return;
    Model.CopyNameSpaceToQuarantine(i);
    // The copy does not reload the lists, so i still names the same entry for the message.
    quarantined(Lsp.NameSpaces[i].LibraryPath);
  };
  BitBtn5->OnClick = [this, quarantined](TControl&) {
    const int i = CurrentRow(*dgProtocolList, Lsp.Protocols.size());
    if (i < 0) return;
    Model.CopyProtocolToQuarantine(i);
    quarantined(Lsp.Protocols[i].LibraryPath);
  };
  mbFullAutoRepair->OnClick = [this](TControl&) {
    // The backup lands in the dated backup folder: nothing is deleted before it is written.
    const std::string folder = GetWorkFolder(RemovalSettings(), kBackupFolderName, false);
    // Done before the repair, which writes its backup there. FullAutoRepair itself only checks
    // that the folder name is not blank.
    ForceWorkFolder(RemovalSettings(), folder);
    Model.FullAutoRepair(folder);
    // The repair has already refreshed the model, so this shows the remaining findings and
    // switches the button off once Repairable is 0.
    Rows();
  };
  HelpOnF1(*this);
  TranslateForm(*this);
}

// Turns the grid's row, which counts the header, into a list index: row 3 gives 2. A row that
// holds no entry gives -1, and callers must test for it before indexing.
int TSPIView::CurrentRow(TDrawGrid& grid, size_t count) const {
  return IsItemRow(grid.Row(), static_cast<int32_t>(count)) ? grid.Row() - 1 : -1;
}

void TSPIView::Draw(TDrawGrid& grid, bool nameSpaces, int col, int row, const RECT& rect) {
  TCanvas* c = grid.Canvas();
  if (row == 0) {
    static const char* const kNs[] = {"$YTK0450", "$YTK1051", "$YTK0318", "$YTK0582", "$YTK0014", "$YTK0929"};
    static const char* const kProto[] = {"$YTK0787", "$YTK0318", "$YTK0582"};
    grid.DrawCellText(rect, TranslateStr(nameSpaces ? kNs[col] : kProto[col]));
    return;
  }
  const int32_t i = row - 1;
  const size_t n = nameSpaces ? Lsp.NameSpaces.size() : Lsp.Protocols.size();
  // Must stay ahead of the lookups below: the model's calls check the index themselves, but
  // CheckResult is read from the lists directly.
  if (!IsItemRow(row, static_cast<int32_t>(n))) return;
  const bool missing = nameSpaces ? Model.NameSpaceMissing(i) : Model.ProtocolMissing(i);
  const int32_t check = nameSpaces ? Lsp.NameSpaces[i].CheckResult : Lsp.Protocols[i].CheckResult;
  // A missing library is red whatever its CheckResult says. A file that exists but is not vouched
  // for keeps the canvas colour.
  if (missing)
    c->Font.Color = clRed;
  else if (check == 0)
    c->Font.Color = clGreen;
  const std::string text = nameSpaces ? Model.NameSpaceCell(i, col) : Model.ProtocolCell(i, col);
  // Only the state column of the name spaces holds a key. Everything else comes from the catalogue
  // or the file and is drawn as it is.
  grid.DrawCellText(rect, nameSpaces && col == 1 ? TranslateStr(text) : text);
}

void TSPIView::RefreshList() {
  THourglass wait;
  Model.RefreshList();
  Rows();
}

void TSPIView::Rows() {
  mmLSPErrors->SetLines(Model.Findings);
  // One more than the entries for the header: 12 name spaces need 13 rows, an empty list leaves
  // the header alone.
  dgLSPList->SetRowCount(static_cast<int>(Lsp.NameSpaces.size()) + 1);
  dgProtocolList->SetRowCount(static_cast<int>(Lsp.Protocols.size()) + 1);
  dgLSPList->Invalidate();
  dgProtocolList->Invalidate();
  // Follows the new row counts, since a deletion can leave the chosen row beyond the end of the
  // list.
  RowButtons();
  const bool nameSpaces = !Lsp.NameSpaces.empty(), protocols = !Lsp.Protocols.empty();
  pnNameSpacesNote->SetVisible(!nameSpaces);
  pnProtocolsNote->SetVisible(!protocols);
  // Damaged where the registry keeps the catalogue; where it keeps none there is nothing to judge.
  lbNameSpacesNote->SetCaption(TranslateStr(Lsp.NameSpaceCatalogKept() ? "$YTK7706" : "$YTK8353"));
  lbProtocolsNote->SetCaption(TranslateStr(Lsp.ProtocolCatalogKept() ? "$YTK7706" : "$YTK8353"));
  // Findings cannot decide this: after a refresh it holds at least one line, even when nothing is
  // wrong.
  mbFullAutoRepair->SetEnabled(Model.Repairable > 0);
}

void TSPIView::RowButtons() {
  // The row buttons act on the chosen row: none while no row is chosen.
  const bool nameSpace = CurrentRow(*dgLSPList, Lsp.NameSpaces.size()) >= 0;
  // Both lists are looked at on each call, so one method serves the clicks in either grid as well
  // as Rows.
  const bool protocol = CurrentRow(*dgProtocolList, Lsp.Protocols.size()) >= 0;
  for (TBitBtn* b : {mbDeleteNameSpace, BitBtn2, BitBtn3, mbQuarantine}) b->SetEnabled(nameSpace);
  for (TBitBtn* b : {BitBtn7, BitBtn5}) b->SetEnabled(protocol);
}

// Writes the lists as last read, with no refresh of its own. The false keeps the vouched-for
// entries in the report.
void TSPIView::SaveReport() {
  SaveManagerReport(*SaveDialog, "$YTK0027", "ytk_spi.htm",
                    [this](std::vector<std::string>& list) { Model.AddToHTMLLog(list, false); });
}

bool TSPIView::Execute() {
  RefreshList();
  return ShowModal() == mrOk;
}

void ExecuteSPIView() {
  // The dialog's result is dropped: this function returns nothing, and the callback answers true
  // however the window was closed.
  RunManagerWindow<TSPIView>(SPIViewForm, [](TSPIView& w) {
    w.Execute();
    return true;
  });
}

}  // namespace ytk
