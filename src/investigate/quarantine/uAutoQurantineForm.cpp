// The automatic quarantine's window, and the hidden run that goes through one.
#include "investigate/quarantine/uAutoQurantineForm.h"

#include <windows.h>

#include "core/runtime/qTranslate.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"

namespace ytk {

using namespace forms;

// Builds a dialog of category check boxes, turns the ticks into a TAutoQuarantineOptions and runs
// RunAutoQuarantineSteps with it. The kBoxes table ties every box to an options field, and the
// constructor copies that tie into Boxes, from which Options() reads the ticks back. Both entry
// points create the window in AutoQurantineForm and delete it when done: ShowAutoQuarantine shows
// it modally, while RunAutoQuarantine calls mbStartClick on a window it does not show. During a
// run the shared host's progress callback points at this window's bar.
TAutoQurantine* AutoQurantineForm = nullptr;

namespace {

// Field is a pointer to member, so a new category takes a row in kBoxes and a bool in the options;
// the constructor's loop and Options() stay as they are.
struct TBoxRow {
  const char* Name;
  const char* Caption;
  bool TAutoQuarantineOptions::*Field;
};

const TBoxRow kBoxes[] = {
    {"cbProcess", "$YTK0287", &TAutoQuarantineOptions::Process},
    {"cbProcessLib", "$YTK6206", &TAutoQuarantineOptions::ProcessLib},
    {"cbService", "$YTK1002", &TAutoQuarantineOptions::Service},
    {"cbKernelModules", "$YTK0430", &TAutoQuarantineOptions::KernelModules},
    {"cbAutorun", "$YTK0038", &TAutoQuarantineOptions::Autorun},
    {"cbOpenPorts", "$YTK0785", &TAutoQuarantineOptions::OpenPorts},
    {"cbSPI", "$YTK0464", &TAutoQuarantineOptions::SPI},
    {"cbIEExt", "$YTK0431", &TAutoQuarantineOptions::IEExt},
    {"cbExplorerExt", "$YTK0434", &TAutoQuarantineOptions::ExplorerExt},
    {"cbPrintExt", "$YTK0436", &TAutoQuarantineOptions::PrintExt},
    {"cbTaskScheduler", "$YTK0261", &TAutoQuarantineOptions::TaskScheduler},
    {"cbProtocols", "$YTK0872", &TAutoQuarantineOptions::Protocols},
    {"cbDPF", "$YTK0389 (DPF)", &TAutoQuarantineOptions::DPF},
    {"cbCPL", "$YTK0067", &TAutoQuarantineOptions::CPL},
    {"cbAS", "$YTK0800", &TAutoQuarantineOptions::AS},
};

}  // namespace

TAutoQurantine::TAutoQurantine() : TForm(nullptr, "AutoQurantine") {
  SetCaption("$YTK0039");
  HelpKeyword = "t_autoquarantine";
  KeyPreview = true;
  SetBorderStyle(TBorderStyle::Dialog);
  SetClientSize(580, 340);
  Position = TFormPosition::ScreenCenter;
  GroupBox1 = new TGroupBox(this, "GroupBox1", " $YTK0043: ");
  GroupBox1->SetBounds(8, 8, 564, 256);
  int n = 0;
  for (const TBoxRow& r : kBoxes) {
    auto* b = new TCheckBox(GroupBox1, r.Name, r.Caption);
    // Eight boxes to a column: n = 8 starts the second one at x = 290, y = 20, and the last, n =
    // 14, lands at y = 182. A sixteenth box would span y = 209 to 229 and run into cbServiceMode
    // at 224.
    b->SetBounds(10 + (n / 8) * 280, 20 + (n % 8) * 27, 272, 20);
    b->SetChecked(true);
    Boxes.push_back({b, r.Field});
    ++n;
  }
  cbServiceMode = new TComboBox(GroupBox1, "cbServiceMode");
  cbServiceMode->SetBounds(290, 224, 264, 22);
  cbServiceMode->SetItems({TranslateStr("$YTK1066"), TranslateStr("$YTK0155")});
  cbServiceMode->SetItemIndex(0);
  ProgressBar = new TProgressBar(this, "ProgressBar");
  ProgressBar->SetBounds(8, 272, 564, 16);
  mbStart = new TBitBtn(this, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(8, 300, 120, 30);
  mbStart->SetHint("$YTK0277");
  mbCancel = new TBitBtn(this, "mbCancel", TBitBtnKind::Cancel, "$YTK0266");
  mbCancel->SetBounds(452, 300, 120, 30);
  mbCancel->SetHint("$YTK0266");
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbCancel->OnClick = [this](TControl&) { SetModalResult(mrCancel); };
  HelpOnF1(*this);
  TranslateForm(*this);
}

TAutoQuarantineOptions TAutoQurantine::Options() const {
  TAutoQuarantineOptions o;
  for (const auto& [box, field] : Boxes) o.*field = box->Checked();
  // An index other than 1 gives mode 0, so a combo box with nothing chosen counts as its first
  // item.
  o.ServiceMode = cbServiceMode->ItemIndex() == 1 ? 1 : 0;
  return o;
}

bool TAutoQurantine::mbStartClick() {
  TAutoQuarantineHost& host = AutoQuarantineHost();
  auto bar = host.ProgressBar;
  // The callback captures this window, while the host outlives it: left in place, it would draw on
  // a deleted bar at the next run.
  host.ProgressBar = [this](int32_t position, int32_t max) {
    ProgressBar->SetRange(0, max);
    ProgressBar->SetPosition(position);
  };
  // Puts the former callback back on each way out: a refused run, a finished one or an exception.
  struct TRestore {
    TAutoQuarantineHost& host;
    std::function<void(int32_t, int32_t)> bar;
    ~TRestore() { host.ProgressBar = bar; }
  } restore{host, bar};
  if (!RunAutoQuarantineSteps(Options())) return false;
  // Only a window on the screen tells its user; the hidden run ends without a box.
  if (Handle() && IsWindowVisible(Handle())) TransMessageDlg(TranslateStr("$YTK0358"), mtInformation, mbYes, 0);
  return true;
}

bool TAutoQurantine::Execute() { return ShowModal() == mrOk; }

void ShowAutoQuarantine() {
  // The variable is also set while a hidden run lasts, so a call made then opens nothing.
  if (AutoQurantineForm) return;
  struct TClear {
    ~TClear() {
      delete AutoQurantineForm;
      AutoQurantineForm = nullptr;
    }
  } clear;
  AutoQurantineForm = new TAutoQurantine();
  AutoQurantineForm->Execute();
}

bool RunAutoQuarantine() {
  // The hidden run uses its own window: the one the user may have open keeps its variable.
  TAutoQurantine* saved = AutoQurantineForm;
  struct TClear {
    TAutoQurantine* saved;
    ~TClear() {
      delete AutoQurantineForm;
      AutoQurantineForm = saved;
    }
  } clear{saved};
  AutoQurantineForm = new TAutoQurantine();  // every box ticked, active services only
  // The result is worked out before clear's destructor deletes the window it comes from.
  return AutoQurantineForm->mbStartClick();
}

}  // namespace ytk
