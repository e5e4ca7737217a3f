// The services and drivers window.
#include <windows.h>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/syscheck/uServiceView.h"

namespace ytk {

using namespace forms;

// Shows the services and drivers in a window with two pages over one model, and also supplies the
// system-check section and the automatic quarantine step for the same entries. A changed selection
// or page ends in RefreshList(), which copies the selections into the model, has it load again and
// then updates the grids. Row 0 of a grid is the header, so item i stands in row i + 1. The start,
// stop and delete handlers take their item from CurrentItem(), ask the user and then call the
// model. The section and the quarantine step build managers of their own and leave the window's
// list alone.
TServiceView* ServiceViewForm = nullptr;

TServiceView::TServiceView() : TManagerForm("ServiceView", "$YTK1002", "t_service", 780, 500) {
  // The manager comes first because the model keeps a reference to it for its whole life.
  Manager = std::make_unique<TServiceManager>();
  Model = std::make_unique<TServiceModel>(*Manager);
  mbEnableItem->SetVisible(false);
  mbDisableItem->SetVisible(false);
  mbDeleteItem->SetVisible(false);
  mbRepairItem->SetVisible(false);
  sbRefreshPr->SetHint("$YTK1189");
  sbQuarantineAll->SetHint("$YTK0366");
  sbStartService = AddButton("sbStartService", "$YTK0285", "$YTK0882");
  mbStopService = AddButton("mbStopService", "$YTK0599", "$YTK1053");
  mbKillService = AddButton("mbKillService", "$YTK1092", "$YTK3904");
  RowButtons.insert(RowButtons.end(), {sbStartService, mbStopService, mbKillService});
  // Captions, not pictures: room for them in either language.
  int left = sbStartService->Left();
  for (TSpeedButton* b : {sbStartService, mbStopService, mbKillService}) {
    b->SetBounds(left, 3, 54, 26);
    // Buttons are 54 wide and the step is 56, which leaves a gap of 2: from a left edge of 100
    // they stand at 100, 156 and 212.
    left += 56;
  }
  auto* box = new TGroupBox(TopPanel, "GroupBox1", " $YTK1131  ");
  // The selections get a row of their own below the buttons.
  TopPanel->SetBounds(0, 0, 780, 78);
  // The buttons end at 3 + 26 = 29 and the box runs from 32 to 76, inside the panel's 78.
  box->SetBounds(4, 32, 560, 44);
  auto* l1 = new TLabel(box, "Label1", "$YTK1062");
  l1->SetBounds(8, 20, 70, 16);
  cbServiceMode = new TComboBox(box, "cbServiceMode");
  cbServiceMode->SetBounds(80, 16, 180, 22);
  // The order is fixed: RefreshList() hands the index to the model as Kind, 0 services, 1 drivers,
  // 2 both.
  cbServiceMode->SetItems({TranslateStr("$YTK1001 "), TranslateStr("$YTK0237 "), TranslateStr("$YTK0154")});
  cbServiceMode->SetItemIndex(0);
  auto* l2 = new TLabel(box, "Label2", "$YTK1051");
  l2->SetBounds(280, 20, 70, 16);
  cbServiceStatus = new TComboBox(box, "cbServiceStatus");
  cbServiceStatus->SetBounds(360, 16, 180, 22);
  // The index becomes the model's StateFilter, 0 active, 1 inactive, 2 all; PageChanged() also
  // relies on 2 meaning all.
  cbServiceStatus->SetItems({TranslateStr("$YTK0053"), TranslateStr("$YTK0490"), TranslateStr("$YTK0154")});
  cbServiceStatus->SetItemIndex(0);
  pcService = new TPageControl(this, "pcService");
  pcService->SetAlign(TAlign::Client);
  tsServiceByAPI = new TTabSheet(pcService, "tsServiceByAPI", "$YTK0947");
  tsServiceByReg = new TTabSheet(pcService, "tsServiceByReg", "$YTK0946");
  FinishLayout(tsServiceByAPI);
  Grid->PopupMenu = nullptr;
  dgServiceByReg = new TDrawGrid(tsServiceByReg, "dgServiceByReg");
  dgServiceByReg->SetAlign(TAlign::Client);
  dgServiceByReg->SetColCount(6);
  dgServiceByReg->Options |= goRowSelect;
  // Just the header row until the first refresh sets the count.
  dgServiceByReg->SetRowCount(1);
  dgServiceByReg->ClearRow();
  dgServiceByReg->OnClick = [this](TControl&) { FollowCurrentRow(); };
  static const int kWidths[] = {120, 200, 90, 300, 100, 100};
  for (int c = 0; c < 6; ++c) {
    Grid->SetColWidth(c, kWidths[c]);
    dgServiceByReg->SetColWidth(c, kWidths[c]);
  }
  // Entries with check result 0 are marked green. A selected or focused cell gets a green
  // background instead of green text, so the mark and the selection both stay visible.
  dgServiceByReg->OnDrawCell = [this](TDrawGrid& g, int col, int row, const RECT& r, int state) {
    TCanvas* c = g.Canvas();
    if (row == 0) {
      g.DrawCellText(r, TranslateStr(ColumnTitle(col)));
      return;
    }
    if (!IsItemRow(row, Model->Count())) return;
    if (Model->CheckResult(row - 1) == 0) {
      if (state & (gdSelected | gdFocused)) {
        c->BrushColor = clGreen;
        c->FillRect(r);
      } else {
        c->Font.Color = clGreen;
      }
    }
    g.DrawCellText(r, Model->CellText(row - 1, col));
  };
  // Both grids draw from the same model, so one handler serves both and a sort repaints both. Only
  // a click on the header row sorts.
  auto sortBy = [this](TDrawGrid&, int col, int row) {
    if (row != 0) return;
    Model->Sort(col);
    Grid->Invalidate();
    dgServiceByReg->Invalidate();
  };
  Grid->OnFixedCellClick = sortBy;
  dgServiceByReg->OnFixedCellClick = sortBy;
  // Attached once the boxes, the pages and both grids exist, since RefreshList() reads all of
  // them.
  cbServiceMode->OnChange = [this](TControl&) { RefreshList(); };
  cbServiceStatus->OnChange = [this](TControl&) { RefreshList(); };
  pcService->OnChange = [this](TControl&) { PageChanged(); };
  sbRefreshPr->OnClick = [this](TControl&) { RefreshList(); };
  sbStartService->OnClick = [this](TControl&) { StartClick(); };
  mbStopService->OnClick = [this](TControl&) { StopClick(); };
  mbKillService->OnClick = [this](TControl&) { DeleteClick(); };
  sbCopyToQurantine->OnClick = [this](TControl&) {
    const int i = CurrentItem();
    if (i < 0) return;
    const std::string f = Model->File(i);
    const std::string q = TranslateStr("$YTK0359 ") + f + TranslateStr(" $YTK0090 ?");
    if (TransMessageDlg(q, mtConfirmation, mbYesNo, 0) == mrYes) Model->CopyToQuarantine(i);
  };
  sbQuarantineAll->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0367"), mtConfirmation, mbYesNo, 0) == mrYes) Model->QuarantineUnknown();
  };
  TranslateForm(*this);
}

std::string TServiceView::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK0998", "$YTK0581", "$YTK1051", "$YTK1109", "$YTK0199", "$YTK0245"};
  return col >= 0 && col < 6 ? kTitles[col] : "";
}

// Turns the grid row into a model index: row 3 is item 2. The header row or an empty list gives
// -1, which callers must test before they index the list.
int TServiceView::CurrentItem() const {
  TDrawGrid* g = pcService->ActivePageIndex() == 1 ? dgServiceByReg : Grid;
  return IsItemRow(g->Row(), Model->Count()) ? g->Row() - 1 : -1;
}

// The item must be a valid index, as the model reads its check result without a range test. The
// delete button is left alone because deletion works from either page.
void TServiceView::UpdateButtons(int item) {
  sbCopyToQurantine->SetEnabled(Model->CheckResult(item) != 0);
  // Only services the service manager lists can be started and stopped.
  const bool byApi = pcService->ActivePageIndex() == 0;
  sbStartService->SetEnabled(byApi);
  mbStopService->SetEnabled(byApi);
}

void TServiceView::PageChanged() {
  const bool byApi = pcService->ActivePageIndex() == 0;
  // Set before the refresh below, which reads it. Going back to the first page enables the box
  // again but leaves it on all.
  if (!byApi) cbServiceStatus->SetItemIndex(2);
  cbServiceStatus->SetEnabled(byApi);
  // The buttons follow the row chosen on the page now shown (the refresh runs that check).
  RefreshList();
}

// The selections must reach the model before it loads. The registry grid then gets one row more
// than there are items, for the header: 120 entries make 121 rows.
void TServiceView::RefreshList() {
  THourglass wait;
  Model->Kind = cbServiceMode->ItemIndex();
  Model->StateFilter = cbServiceStatus->ItemIndex();
  Model->ByRegistry = pcService->ActivePageIndex() == 1;
  Model->RefreshList();
  dgServiceByReg->SetRowCount(Model->Count() + 1);
  dgServiceByReg->Invalidate();
  ListChanged();
}

void TServiceView::StartClick() {
  const int i = CurrentItem();
  if (i < 0 || pcService->ActivePageIndex() != 0) return;
  // A copy, so the messages keep the right name even if the list changes after the question.
  const std::string name = Manager->Services[i].Name;
  if (TransMessageDlg(TranslateStr("$YTK0169 ") + name, mtConfirmation, mbYesNo, 0) != mrYes) return;
  if (!Model->Start(i)) return;
  TransMessageDlg(TranslateStr("$YTK1000 ") + name + TranslateStr(" $YTK1103 "), mtInformation, mbOK, 0);
  ListChanged();
}

void TServiceView::StopClick() {
  const int i = CurrentItem();
  if (i < 0 || pcService->ActivePageIndex() != 0) return;
  const std::string name = Manager->Services[i].Name;
  if (TransMessageDlg(TranslateStr("$YTK0170 ") + name, mtConfirmation, mbYesNo, 0) != mrYes) return;
  if (!Model->Stop(i)) return;
  TransMessageDlg(TranslateStr("$YTK1000 ") + name + TranslateStr(" $YTK0602"), mtInformation, mbOK, 0);
  ListChanged();
}

// Refusals come before the question: an entry with check result 0 gets an error message, a name
// that is not deletable ends quietly. Only kDeleted is reported as success, so a removal of the
// key alone shows no message.
void TServiceView::DeleteClick() {
  const int i = CurrentItem();
  if (i < 0) return;
  const std::string name = Manager->Services[i].Name;
  if (Model->CheckResult(i) == 0) {
    TransMessageDlg(TranslateStr("$YTK1000 ") + name + TranslateStr(" $YTK0585"), mtError, mbOK, 0);
    return;
  }
  if (!TServiceModel::DeletableName(name)) return;  // logged by the model
  if (TransMessageDlg(TranslateStr("$YTK0171 ") + name + TranslateStr(". $YTK0123"), mtConfirmation, mbYesNo, 0) !=
      mrYes)
    return;
  if (Model->Delete(i) == TServiceModel::TDeleteAnswer::kDeleted)
    TransMessageDlg(TranslateStr("$YTK1000 ") + name + TranslateStr(" $YTK1070"), mtInformation, mbOK, 0);
  // Runs for every answer, so the row counts match the list that Delete() may have read again.
  RefreshList();
}

void TServiceView::Execute() {
  RefreshList();
  ShowModal();
}

void ExecuteServiceView() {
  RunManagerWindow<TServiceView>(ServiceViewForm, [](TServiceView& w) {
    w.Execute();
    return true;
  });
}

namespace {

// The services, then the drivers: two lists of one run, each in the loader's order.
class TServiceSection : public TReportSection {
 public:
  // Mode 0 keeps the active entries plus the stopped ones that start with Windows; any other mode
  // takes all. Sort column -1 keeps the loader's order.
  explicit TServiceSection(int32_t serviceMode) {
    for (int kind = 0; kind < 2; ++kind) {
      TServiceModel& m = kind == 0 ? services_ : drivers_;
      m.Kind = kind;
      m.StateFilter = serviceMode == 0 ? 0 : 2;
      m.SortColumn = -1;
      m.WithStoppedAutoStart = true;
    }
  }
  void RefreshList() override {
    services_.RefreshList();
    drivers_.RefreshList();
  }
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override {
    services_.AddToHTMLLog(list, only, false);
    // The services' heading comes from the report writer's section table; the drivers share that
    // section, so their heading is added here.
    list.push_back(TranslateStr("<H2 align=center>$YTK0237</H2>"));
    drivers_.AddToHTMLLog(list, only, true);
  }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override {
    services_.AddToXMLLog(list, only);
    drivers_.AddToXMLLog(list, only);
  }

 private:
  // Declared before the models, which bind to these managers while they are constructed.
  TServiceManager serviceList_, driverList_;
  TServiceModel services_{serviceList_}, drivers_{driverList_};
};

}  // namespace

std::unique_ptr<TReportSection> NewServiceReportSection(int32_t serviceMode) {
  return std::make_unique<TServiceSection>(serviceMode);
}

// WithStoppedAutoStart stays false, so in mode 0 only active entries are considered, unlike in the
// report section.
void AutoQuarantineServices(int32_t serviceMode) {
  TServiceManager list;
  TServiceModel model(list);
  model.Kind = 2;
  model.StateFilter = serviceMode == 0 ? 0 : 2;
  model.RefreshList();
  model.QuarantineUnknown();
}

}  // namespace ytk
