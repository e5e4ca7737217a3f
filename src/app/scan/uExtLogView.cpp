// The found-threats window.
#include "app/scan/uExtLogView.h"

#include <memory>

#include "app/scan/uFileDeleteModeDLG.h"
#include "app/shared/uGUIShared.h"
#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/cleanup/qYTKKernelSysClean.h"
#include "forms/qTranslateForms.h"

namespace ytk::app {

using namespace forms;

namespace {
std::unique_ptr<TExtLogView> g_view;

const char* KindCaption(int kind) {
  switch (kind) {
    case 1: return "$YTK0150";
    case 2: return "$YTK0739";
    case 3: return "$YTK0740";
    case 4: return "$YTK3303";
    case 5: return "$YTK0725";
    default: return "";
  }
}
}  // namespace

TExtLogView::TExtLogView() : TForm(nullptr, "ExtLogView") {
  SetCaption("$YTK0860");
  Position = TFormPosition::ScreenCenter;
  KeyPreview = true;
  SetClientSize(900, 400);
  MinWidth = 700;
  MinHeight = 200;
  auto* bottom = new TPanel(this, "pnBottom");
  bottom->BevelOuter = TBevel::None;
  bottom->SetBounds(0, 0, 900, 38);
  bottom->SetAlign(TAlign::Bottom);
  mbCopyToQurantine = new TBitBtn(bottom, "mbCopyToQurantine", TBitBtnKind::Custom, "$YTK0371");
  if (GUIShared) mbCopyToQurantine->SetGlyph(GUIShared->ilButtons, bpQuarantine);
  mbCopyToQurantine->SetBounds(6, 6, 290, 25);
  mbDelete = new TBitBtn(bottom, "mbDelete", TBitBtnKind::Custom, "$YTK1088");
  if (GUIShared) mbDelete->SetGlyph(GUIShared->ilButtons, bpDelete);
  mbDelete->SetBounds(302, 6, 200, 25);
  mbSaveAsCSV = new TBitBtn(bottom, "mbSaveAsCSV", TBitBtnKind::Custom, "$YTK1031");
  mbSaveAsCSV->SetBounds(508, 6, 150, 25);
  mbOk = new TBitBtn(bottom, "mbOk", TBitBtnKind::OK, "OK");
  mbOk->SetBounds(814, 6, 80, 25);
  mbOk->SetAnchors(akRight | akTop);
  dgLog = new TDrawGrid(this, "dgLog");
  dgLog->SetAlign(TAlign::Client);
  dgLog->SetColCount(3);
  // The type shows at the opening size beside the file and its description.
  dgLog->SetColWidth(0, 340);
  dgLog->SetColWidth(1, 280);
  dgLog->SetColWidth(2, 250);
  dgLog->FixedRows = 1;
  dgLog->SetRowCount(1);
  dgLog->OnDrawCell = [this](TDrawGrid&, int col, int row, const RECT& rect, int) { DrawCell(col, row, rect); };
  dgLog->OnFixedCellClick = [this](TDrawGrid&, int col, int) {
    List().Sort(col);
    dgLog->Invalidate();
  };
  dgLog->OnMouseDown = [this](TControl&, int button, int, int x, int y) {
    int col = -1, row = -1;
    if (button != mbLeft || !dgLog->MouseToCell(x, y, &col, &row)) return;
    if (col == 0 && x >= 2 && x <= 11) ToggleRow(row);
  };
  dgLog->OnKeyPress = [this](TControl&, char& key) {
    if (key == ' ' && dgLog->Col() == 0) ToggleRow(dgLog->Row());
  };
  PopupMenu1 = new TPopupMenu(this, "PopupMenu1");
  N4 = new TMenuItem(PopupMenu1, "N4", "$YTK0618");
  N3 = new TMenuItem(PopupMenu1, "N3", "$YTK0617");
  Keylogger1 = new TMenuItem(PopupMenu1, "Keylogger1", "$YTK0616");
  new TMenuItem(PopupMenu1, "N5", "-");
  N1 = new TMenuItem(PopupMenu1, "N1", "$YTK0615");
  N2 = new TMenuItem(PopupMenu1, "N2", "$YTK0614");
  new TMenuItem(PopupMenu1, "N6", "-");
  N8 = new TMenuItem(PopupMenu1, "N8", "$YTK0173");
  N9 = new TMenuItem(PopupMenu1, "N9", "$YTK0613");
  N7 = new TMenuItem(PopupMenu1, "N7", "$YTK0309");
  dgLog->PopupMenu = PopupMenu1;
  N4->OnClick = [this](TMenuItem&) { MarkWhere(2, false); };
  N3->OnClick = [this](TMenuItem&) { MarkWhere(4, false); };
  Keylogger1->OnClick = [this](TMenuItem&) { MarkWhere(5, false); };
  N1->OnClick = [this](TMenuItem&) { MarkWhere(1, true); };
  N2->OnClick = [this](TMenuItem&) { MarkWhere(1, false); };
  N8->OnClick = [this](TMenuItem&) { MarkAll(1); };
  N9->OnClick = [this](TMenuItem&) { MarkAll(0); };
  N7->OnClick = [this](TMenuItem&) { MarkAll(2); };
  mbCopyToQurantine->OnClick = [this](TControl&) { mbCopyToQurantineClick(); };
  mbDelete->OnClick = [this](TControl&) { mbDeleteClick(); };
  mbSaveAsCSV->OnClick = [this](TControl&) { mbSaveAsCSVClick(); };
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "csv";
  SaveDialog->FileName = "ytk_log";
  SaveDialog->Filter = "$YTK1058";
  SaveDialog->Title = "$YTK3304";
  Timer1 = new TTimer(this, "Timer1", 5000);
  Timer1->OnTimer = [this](TTimer&) { Timer1Timer(); };
  Timer1->SetEnabled(true);
  TranslateForm(*this);
}

TVirFileList& TExtLogView::List() {
  if (!Ctx().VirFileList) Ctx().VirFileList = std::make_unique<TVirFileList>();
  return *Ctx().VirFileList;
}

void TExtLogView::ResizeGrid() {
  const int n = List().Count();
  dgLog->SetRowCount(n + 1);
  dgLog->Invalidate();
}

void TExtLogView::DrawCell(int col, int row, const RECT& rect) {
  TCanvas* c = dgLog->Canvas();
  if (!c) return;
  if (row == 0) {
    static const char* kHeads[3] = {"$YTK1109", "$YTK0581", "$YTK1062"};
    if (col >= 0 && col < 3) dgLog->DrawCellText(rect, TranslateStr(kHeads[col]));
    return;
  }
  TVirFileList& list = List();
  if (row - 1 >= list.Count()) return;
  const TVirusRec& rec = list.Items[static_cast<size_t>(row - 1)];
  switch (col) {
    case 0:
      dgLog->DrawCellText(rect, rec.File, 13, TCellEllipsis::Path);
      if (GUIShared && GUIShared->ilStateImageList)
        GUIShared->ilStateImageList->Draw(c->Handle(), rect.left, rect.top + 1, rec.Checked ? 2 : 1);
      break;
    case 1: dgLog->DrawCellText(rect, rec.Descr); break;
    case 2: dgLog->DrawCellText(rect, TranslateStr(KindCaption(rec.Kind))); break;
    default: break;
  }
}

void TExtLogView::ToggleRow(int row) {
  TVirFileList& list = List();
  if (row < 1 || row - 1 >= list.Count()) return;
  uint8_t& mark = list.Items[static_cast<size_t>(row - 1)].Checked;
  mark = mark ? 0 : 1;
  dgLog->Invalidate();
}

void TExtLogView::MarkWhere(int kind, bool notKind) {
  for (TVirusRec& r : List().Items)
    if (notKind ? r.Kind != kind : r.Kind == kind) r.Checked = 1;
  dgLog->Invalidate();
}

void TExtLogView::MarkAll(int how) {
  for (TVirusRec& r : List().Items) r.Checked = how == 2 ? !r.Checked : how == 1;
  dgLog->Invalidate();
}

void TExtLogView::Timer1Timer() {
  TVirFileList& list = List();
  if (!list.Modified) return;
  list.Modified = false;
  ResizeGrid();
}

void TExtLogView::mbCopyToQurantineClick() {
  if (TransMessageDlg("$YTK0371 ?", mtConfirmation, mbYesNo, 0) != mrYes) return;
  // A copy of the records: the store may log, and nothing here may change the list meanwhile.
  const std::vector<TVirusRec> items = List().Items;
  for (const TVirusRec& r : items)
    if (r.Checked) CopyToInfected(RemovalSettings(), r.File, r.Descr, kQuarantineFolderName, nullptr, &r.Identity);
}

void TExtLogView::mbDeleteClick() {
  TRemovalSettings& removal = RemovalSettings();
  removal.RebootNeeded = false;
  if (TransMessageDlg("$YTK1178 ?", mtConfirmation, mbYesNo, 0) != mrYes) return;
  int mode = 0;
  bool quarantine = false;
  ExecuteFileDeleteMode(mode, quarantine);
  if (mode == 0) return;
  TVirFileList& list = List();
  std::vector<std::string> files;
  for (int i = 0; i < list.Count();) {
    const TVirusRec rec = list.Items[static_cast<size_t>(i)];
    if (!rec.Checked) {
      ++i;
      continue;
    }
    files.push_back(rec.File);
    if (quarantine && !QuarantineBeforeDeletion(removal, rec.File, &rec.Identity)) {
      ++i;
      continue;
    }
    if (DeleteInfectedFile(removal, rec.File, rec.Descr, rec.Code, false, &rec.Identity)) {
      list.Delete(i);
    } else {
      ++i;
    }
  }
  if (mode == 2 && !files.empty()) ExecuteSysClean(removal, files, commands_, settings_);
  if (removal.RebootNeeded) TransMessageDlg("$YTK0213", mtInformation, mbOK, 0);
  ResizeGrid();
}

void TExtLogView::mbSaveAsCSVClick() {
  if (SaveDialog->Execute() && !SaveDialog->FileName.empty()) List().SaveToFile(SaveDialog->FileName);
}

void TExtLogView::Execute(TSetupTextHandler settings, THostCommandHandler commands) {
  settings_ = std::move(settings);
  commands_ = std::move(commands);
  if (List().Count() == 0) {
    TransMessageDlg("$YTK1037", mtError, mbOK, 0);
    return;
  }
  ResizeGrid();
  ShowModal();
}

TExtLogView* ExtLogView() { return g_view.get(); }

bool ExecuteExtLogView(TSetupTextHandler settings, THostCommandHandler commands) {
  if (!g_view) g_view = std::make_unique<TExtLogView>();
  g_view->Execute(std::move(settings), std::move(commands));
  return true;
}

void FreeExtLogView() { g_view.reset(); }

}  // namespace ytk::app
