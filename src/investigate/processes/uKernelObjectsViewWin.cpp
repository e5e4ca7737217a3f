// The kernel modules window and the machine it reads.
#include <windows.h>

#include "core/files/qFileNames.h"
#include "core/files/qFileVersionInfo.h"
#include "core/files/qFileIO.h"
#include "core/system/qPathHelpers.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/processes/uProcessView.h"

namespace ytk {

namespace {

// Supplies the kernel module list with data from the running machine and shows it in a modal
// window. ExecuteKernelObjectsView creates the single form, whose Execute fills the model and then
// blocks in ShowModal until the window closes. The form holds the model, and the model holds a
// reference to the sources, so the sources must outlive the form. Buttons, menu and header clicks
// act on the model's rows, and the grid takes its cells and row colours from the same rows.
class TWinKernelSources : public IKernelSources {
 public:
  bool SystemModules(std::vector<TKernelModule>& list) override { return QuerySystemModules(list); }
  std::string ResolveFile(const std::string& path) override { return ResolveFileFromCommand(path, ".sys"); }
  int32_t CheckFile(const std::string& file) override {
    TFileSignCheck* c = Ctx().FileSignCheck;
    // Without a checker the result is -1, which the list treats as not trusted.
    return c ? c->CheckFile(file, true) : -1;
  }
  void VersionTexts(const std::string& file, std::string& descr, std::string& copyright) override {
    TFileVersionInfo v;
    // On failure both texts keep what the caller passed in.
    if (!ReadFileVersionInfo(file, v)) return;
    descr = VersionStringValue(v, "FileDescription");
    copyright = VersionStringValue(v, "LegalCopyright");
  }
  void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) override {
    CopyToInfected(RemovalSettings(), file, reason, store);
  }
  TFileFactsSource& Facts() override { return PlatformFileFacts(); }
  TYTKDriverRK* DriverRK() override { return Ctx().DriverRK; }
  TYTKDriver* Driver() override { return Ctx().Driver; }
};

}  // namespace

IKernelSources& PlatformKernelSources() {
  // Built on the first call and kept until the program ends, so the reference held by a model
  // stays valid.
  static TWinKernelSources sources;
  return sources;
}

using namespace forms;

TKernelObjectsView* KernelObjectsViewForm = nullptr;

TKernelObjectsView::TKernelObjectsView(IKernelSources& sources)
    : TManagerForm("KernelObjectsView", "$YTK0430", "t_kernelm", 800, 450), Model(sources) {
  sbRefreshPr->SetHint("$YTK1188");
  sbQuarantineAll->SetHint("$YTK0365");
  sbCreateDump = AddButton("sbCreateDump", "$YTK1007", "$YTK1007");
  sbCreateDump->SetBounds(sbCreateDump->Left(), 3, 116, 26);  // a caption, not a picture
  for (TSpeedButton* b : {mbEnableItem, mbDisableItem, mbDeleteItem, mbRepairItem}) b->SetVisible(false);
  FinishLayout();
  Grid->Options |= goRowSelect;
  // One width per column, in the order of ColumnTitle and CellText. A new column needs a change in
  // all three and in ColumnCount.
  static const int kWidths[] = {120, 130, 150, 250, 150, 150};
  for (int i = 0; i < 6; ++i) Grid->SetColWidth(i, kWidths[i]);
  Grid->OnFixedCellClick = [this](TDrawGrid&, int col, int row) {
    if (row != 0) return;
    Model.SortColumn = col;
    Model.Sort(col);
    Grid->Invalidate();
  };
  sbRefreshPr->OnClick = [this](TControl&) { RefreshList(); };
  RefreshOnF5([this] { RefreshList(); });
  // Shared by the button and the menu item. Nothing is done without a current row or for a file
  // whose check gave 0.
  auto copy = [this]() {
    const int i = CurrentItem();
    if (i < 0 || Model.Items[i].CheckResult == 0) return;
    const std::string file = Model.ResolvedFile(i);
    if (TransMessageDlg(TranslateStr("$YTK0359") + " " + file + " " + TranslateStr("$YTK0090") + " ?", mtConfirmation,
                        mbYesNo, 0) == mrYes)
      Model.Sources.CopyToQuarantine(file, "$YTK0985", "Quarantine");
  };
  sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
  N3->OnClick = [copy](TMenuItem&) { copy(); };
  sbQuarantineAll->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0363"), mtConfirmation, mbYesNo, 0) == mrYes) Model.QuarantineUnknown();
  };
  sbCreateDump->OnClick = [this](TControl&) { CreateDump(); };
}

void TKernelObjectsView::RefreshList() {
  THourglass wait;
  // The model must be refilled before ListChanged is called, since the window reads its rows
  // directly from Model.Items.
  Model.RefreshList();
  ListChanged();
}

void TKernelObjectsView::Execute() {
  // The list is filled first because ShowModal does not return until the window is closed.
  RefreshList();
  ShowModal();
}

std::string TKernelObjectsView::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK0437", "$YTK0073", "$YTK0895", "$YTK0778", "$YTK0581", "$YTK0852"};
  return col >= 0 && col < 6 ? kTitles[col] : "";
}

// Red marks a module reported only by the rootkit-detection driver, whatever its file check says.
// The item must be a valid index.
TColor TKernelObjectsView::RowColour(int item) const { return Model.Items[item].Hidden > 0 ? clRed : clDefault; }

std::string TKernelObjectsView::WebSearchText(int item) { return ExtractFileName(Model.Items[item].File); }

// Asks first, so the driver is not touched unless the user answers yes. The image is read
// completely into memory before anything is written, so a failed read creates no dump file here.
void TKernelObjectsView::CreateDump() {
  const int i = CurrentItem();
  if (i < 0) return;
  const std::string target = TKernelModulesModel::ImageFile(DumpFolder(RemovalSettings()), Model.ResolvedFile(i));
  if (TransMessageDlg(TranslateStr("$YTK0203") + " " + ExtractFileName(target) + "  ?", mtConfirmation, mbYesNo, 0) !=
      mrYes)
    return;
  std::string image;
  if (!Model.ReadImage(i, image)) {
    TransMessageDlg(TranslateStr("$YTK0655"), mtError, mbOK, 0);
    return;
  }
  if (!WriteDumpFile(RemovalSettings(), target, image)) {
    // The path is added to the message here, which tells a failed write from a failed read.
    TransMessageDlg(TranslateStr("$YTK0655") + " " + target, mtError, mbOK, 0);
    return;
  }
  TransMessageDlg(TranslateStr("$YTK0202"), mtInformation, mbOK, 0);
}

void ExecuteKernelObjectsView() {
  // A second call while the window is open does nothing.
  if (KernelObjectsViewForm) return;
  // Declared before the form is created, so the global is reset on every way out, including an
  // exception from the constructor or from Execute. Deleting the pointer while it is still null is
  // harmless.
  struct TClear {
    ~TClear() {
      delete KernelObjectsViewForm;
      KernelObjectsViewForm = nullptr;
    }
  } clear;
  KernelObjectsViewForm = new TKernelObjectsView();
  KernelObjectsViewForm->Execute();
}

}  // namespace ytk
