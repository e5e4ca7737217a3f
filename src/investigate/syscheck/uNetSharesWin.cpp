// The network shares window.
#include <windows.h>

#include "core/net/NetAPIDef.h"
#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/syscheck/uNetShares.h"

namespace ytk {

using namespace forms;

// Shows shares, sessions and open files in three grids over one TNetSharesModel, and offers the
// shares as a report section. Data takes one path: RefreshList has the model read and sort, then
// Rows() fits the grids, buttons and note to the new lists, and the draw handlers fetch the cell
// texts. A timer repeats this every second while the window is shown. Title clicks change a sort
// key in the model, which stays in force for later refreshes.
TNetShares* NetSharesForm = nullptr;

std::unique_ptr<TCustomMSNetInfo> NewPlatformNetInfo() { return std::make_unique<TNTMSNetInfo>(); }

// OwnNet is declared before Model and so is built first, which lets Model bind to *OwnNet when the
// caller passes null. A net given by the caller stays the caller's and must outlive the window.
TNetShares::TNetShares(TCustomMSNetInfo* net)
    : TForm(nullptr, "NetShares"), OwnNet(net ? nullptr : NewPlatformNetInfo()), Model(net ? *net : *OwnNet) {
  SetCaption("$YTK0949");
  HelpKeyword = "t_NetView";
  KeyPreview = true;
  SetClientSize(686, 480);
  Position = TFormPosition::ScreenCenter;
  auto* bottom = new TPanel(this, "Panel1");
  bottom->SetAlign(TAlign::Bottom);
  bottom->SetBounds(0, 440, 686, 40);
  BitBtn4 = new TBitBtn(bottom, "BitBtn4", TBitBtnKind::OK, "OK");
  BitBtn4->SetBounds(300, 6, 90, 28);
  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  TabSheet1 = new TTabSheet(PageControl1, "TabSheet1", "$YTK0562");
  TabSheet2 = new TTabSheet(PageControl1, "TabSheet2", "$YTK0944");
  TabSheet3 = new TTabSheet(PageControl1, "TabSheet3", "$YTK0607 ");
  pnSharesNote = new TPanel(TabSheet1, "pnSharesNote");
  pnSharesNote->SetAlign(TAlign::Bottom);
  pnSharesNote->SetBounds(0, 0, 680, 28);
  lbSharesNote = new TLabel(pnSharesNote, "lbSharesNote");
  lbSharesNote->SetBounds(8, 6, 660, 16);
  auto* p2 = new TPanel(TabSheet2, "Panel2");
  p2->SetAlign(TAlign::Bottom);
  p2->SetBounds(0, 0, 680, 36);
  mbCloseSession = new TButton(p2, "mbCloseSession", "$YTK0267");
  mbCloseSession->SetBounds(6, 5, 200, 26);
  auto* p3 = new TPanel(TabSheet3, "Panel3");
  p3->SetAlign(TAlign::Bottom);
  p3->SetBounds(0, 0, 680, 36);
  mbCloaseFile = new TButton(p3, "mbCloaseFile", "$YTK0268");
  mbCloaseFile->SetBounds(6, 5, 200, 26);
  // The number of widths in each grid has to match its title array below and the columns its cell
  // function knows: four, five and three.
  dgNetShares = NewManagerGrid(TabSheet1, "dgNetShares", {149, 240, 256, 64});
  dgNetSessions = NewManagerGrid(TabSheet2, "dgNetSessions", {175, 199, 93, 127, 136});
  dgNetFiles = NewManagerGrid(TabSheet3, "dgNetFiles", {229, 198, 218});
  Timer1 = new TTimer(this, "Timer1", 1000);
  Timer1->SetEnabled(false);

  // Static because the draw handlers keep a bare pointer to the titles and use it long after the
  // constructor has returned.
  static const char* const kShareTitles[] = {"$YTK0948", "$YTK0883", "$YTK0802", "$YTK0012"};
  static const char* const kSessionTitles[] = {"$YTK0780", "$YTK0353", "$YTK0002", "$YTK0153", "$YTK0152"};
  static const char* const kFileTitles[] = {"$YTK0608", "$YTK0780", "$YTK0948"};
  struct TGridWiring {
    TDrawGrid* grid;
    const char* const* titles;
    std::function<std::string(int32_t, int)> cell;
    std::function<void(int)> sortBy;
  };
  // This table lives only as long as the constructor. The loop below copies the title pointer, the
  // grid pointer and the functions into locals, so the handlers capture those and not the table's
  // rows.
  const TGridWiring grids[] = {
      {dgNetShares, kShareTitles, [this](int32_t i, int c) { return Model.ShareCell(i, c); },
       [this](int c) { Model.ShareSort = static_cast<uint8_t>(TNetSharesModel::ShareKeyOfColumn(c)); }},
      {dgNetSessions, kSessionTitles, [this](int32_t i, int c) { return Model.SessionCell(i, c); },
       [this](int c) { Model.SessionSort = static_cast<uint8_t>(TNetSharesModel::SessionKeyOfColumn(c)); }},
      {dgNetFiles, kFileTitles, [this](int32_t i, int c) { return Model.FileCell(i, c); },
       [this](int c) { Model.FileSort = static_cast<uint8_t>(TNetSharesModel::FileKeyOfColumn(c)); }},
  };
  for (const TGridWiring& s : grids) {
    const char* const* titles = s.titles;
    auto cell = s.cell;
    TDrawGrid* g = s.grid;
    g->OnDrawCell = [g, titles, cell](TDrawGrid&, int col, int row, const RECT& r, int) {
      // Grid row 0 holds the titles, so row 1 shows list entry 0.
      const std::string text = row == 0 ? TranslateStr(titles[col]) : cell(row - 1, col);
      g->DrawCellText(r, text);
    };
    auto sortBy = s.sortBy;
    g->OnFixedCellClick = [this, sortBy](TDrawGrid&, int col, int row) {
      // Clicks on fixed cells outside the title row do not sort.
      if (row != 0) return;
      sortBy(col);
      // Sorting happens inside the model's refresh, so a new key means reading the lists again; a
      // click on the path title sets ShareSort to 2 and then gets here.
      RefreshList();
    };
  }
  dgNetSessions->OnClick = [this](TControl&) { RowButtons(); };
  dgNetFiles->OnClick = [this](TControl&) { RowButtons(); };
  mbCloseSession->OnClick = [this](TControl&) {
    const int row = dgNetSessions->Row();
    // The model has already read its lists again when the message appears, while the grid keeps
    // its old row count until Rows(). A row without an entry is drawn blank in the meantime, as
    // SessionCell checks the index.
    if (Model.CloseSession(row - 1)) TransMessageDlg(TranslateStr("$YTK0943"), mtInformation, mbOK, 0);
    Rows();
  };
  mbCloaseFile->OnClick = [this](TControl&) {
    const int row = dgNetFiles->Row();
    if (Model.CloseFile(row - 1)) TransMessageDlg(TranslateStr("$YTK1126"), mtInformation, mbOK, 0);
    Rows();
  };
  Timer1->OnTimer = [this](TTimer&) {
    // An exception from one failed read ends here, so it neither leaves the timer's handler nor
    // stops the timer.
    try {
      RefreshList();
      dgNetShares->Invalidate();
    } catch (...) {
      // The next tick tries again.
    }
  };
  // The refresh every second is for the person looking at the window.
  OnShow = [this](TForm&) { Timer1->SetEnabled(true); };
  OnHide = [this](TForm&) { Timer1->SetEnabled(false); };
  HelpOnF1(*this);
  TranslateForm(*this);
}

// The timer's handler reads Model, and Model is destroyed before the base form, so the ticks have
// to stop first.
TNetShares::~TNetShares() { Timer1->SetEnabled(false); }

void TNetShares::RowButtons() {
  // Close acts on the chosen session or file: off while none is chosen.
  mbCloseSession->SetEnabled(IsItemRow(dgNetSessions->Row(), static_cast<int32_t>(Model.Sessions.size())));
  mbCloaseFile->SetEnabled(IsItemRow(dgNetFiles->Row(), static_cast<int32_t>(Model.Files.size())));
}

void TNetShares::Rows() {
  auto rows = [](size_t n) { return GridRowCount(static_cast<int32_t>(n)); };
  dgNetShares->SetRowCount(rows(Model.Shares.size()));
  dgNetSessions->SetRowCount(rows(Model.Sessions.size()));
  dgNetFiles->SetRowCount(rows(Model.Files.size()));
  for (TDrawGrid* g : {dgNetShares, dgNetSessions, dgNetFiles}) g->Invalidate();
  // Comes after the row counts are set, since changing them may move the chosen row.
  RowButtons();
  const std::string note = Model.SharesNote();
  // Rows() runs every second, so the caption and the panel's visibility are touched only when they
  // differ, which spares needless repainting.
  if (note != lbSharesNote->Caption()) lbSharesNote->SetCaption(note);
  if (pnSharesNote->Visible() != !note.empty()) pnSharesNote->SetVisible(!note.empty());
}

void TNetShares::RefreshList() {
  Model.RefreshList();
  Rows();
}

void TNetShares::Execute() {
  // Fills the grids before the window appears; the timer's first tick comes about a second after
  // that.
  RefreshList();
  ShowModal();
}

void ExecuteNetShares() {
  RunManagerWindow<TNetShares>(NetSharesForm, [](TNetShares& w) {
    w.Execute();
    return true;
  });
}

namespace {

class TNetSharesSection : public TReportSection {
 public:
  void RefreshList() override { model_.RefreshList(); }
  // The flag for suspicious entries is ignored, as shares carry no check result to filter by.
  void AddToHTMLLog(std::vector<std::string>& list, bool) override { model_.AddToHTMLLog(list); }
  void AddToXMLLog(std::vector<std::string>& list, bool) override { model_.AddToXMLLog(list); }

 private:
  // Must stay above model_, which keeps a reference to *net_: members are built in declaration
  // order and destroyed in reverse.
  std::unique_ptr<TCustomMSNetInfo> net_ = NewPlatformNetInfo();
  TNetSharesModel model_{*net_};
};

}  // namespace

std::unique_ptr<TReportSection> NewNetSharesReportSection() { return std::make_unique<TNetSharesSection>(); }

}  // namespace ytk
