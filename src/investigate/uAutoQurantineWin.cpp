// The automatic quarantine's managers on Windows and its window.
#include <windows.h>

#include "core/qProcessHelpers.h"
#include "core/qTranslate.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"
#include "investigate/qActiveSetup.h"
#include "investigate/uAutoQurantineForm.h"
#include "investigate/uAutoruns.h"
#include "investigate/uBHOManager.h"
#include "investigate/uCPLManager.h"
#include "investigate/uDPFManager.h"
#include "investigate/uExplorerExtManager.h"
#include "investigate/uKernelObjectsView.h"
#include "investigate/uOpenPorts.h"
#include "investigate/uPrintExtManager.h"
#include "investigate/uProcessView.h"
#include "investigate/uProtocolManager.h"
#include "investigate/uSPIView.h"
#include "investigate/uServiceView.h"
#include "investigate/uTaskScheduler.h"

namespace ytk {

namespace {

// A manager window that lives in its global variable for one step, never shown; a window the
// variable held before (one the user has open) gets its variable back afterwards.
template <class W>
class TWindowStep : public TQuarantineStep {
 public:
  TWindowStep(W*& global, std::function<void(W&)> refresh, std::function<void(W&)> copy)
      : global_(global), saved_(global), refresh_(std::move(refresh)), copy_(std::move(copy)) {
    global_ = nullptr;
    global_ = new W();
  }
  ~TWindowStep() override {
    delete global_;
    global_ = saved_;
  }
  void RefreshList() override { refresh_(*global_); }
  void QuarantineUnknown() override { copy_(*global_); }

 private:
  W*& global_;
  W* saved_;
  std::function<void(W&)> refresh_, copy_;
};

// A manager whose one call reads its list and copies what is not vouched for.
class TCallStep : public TQuarantineStep {
 public:
  explicit TCallStep(std::function<void()> run) : run_(std::move(run)) {}
  void RefreshList() override {}
  void QuarantineUnknown() override { run_(); }

 private:
  std::function<void()> run_;
};

std::unique_ptr<TQuarantineStep> Call(std::function<void()> run) { return std::make_unique<TCallStep>(std::move(run)); }

}  // namespace

std::unique_ptr<TQuarantineStep> NewQuarantineStep(TAutoQuarantineStep id, const TAutoQuarantineOptions& o) {
  switch (id) {
    case TAutoQuarantineStep::Process: {
      const bool modules = o.ProcessLib;
      return std::make_unique<TWindowStep<TProcessView>>(
          ProcessViewForm, [](TProcessView& w) { w.RefreshList(); },
          [modules](TProcessView& w) { w.Model.QuarantineUnknown(modules); });
    }
    case TAutoQuarantineStep::KernelModules:
      return std::make_unique<TWindowStep<TKernelObjectsView>>(
          KernelObjectsViewForm, [](TKernelObjectsView& w) { w.RefreshList(); },
          [](TKernelObjectsView& w) { w.Model.QuarantineUnknown(); });
    case TAutoQuarantineStep::Autoruns:
      return std::make_unique<TWindowStep<TAutoruns>>(
          AutorunsForm, [](TAutoruns& w) { w.RefreshList(true); }, [](TAutoruns& w) { w.Model->QuarantineUnknown(); });
    case TAutoQuarantineStep::Service: {
      const int32_t mode = o.ServiceMode;
      return Call([mode] { AutoQuarantineServices(mode); });
    }
    case TAutoQuarantineStep::BHO: return Call(BHOManagerQuarantineStep);
    case TAutoQuarantineStep::ExplorerExt: return Call(ExplorerExtManagerQuarantineStep);
    case TAutoQuarantineStep::PrintExt: return Call(PrintExtManagerQuarantineStep);
    case TAutoQuarantineStep::TaskScheduler: return Call(TaskSchedulerQuarantineStep);
    case TAutoQuarantineStep::OpenPorts: return Call(AutoQuarantineOpenPorts);
    case TAutoQuarantineStep::Protocols: return Call(ProtocolManagerQuarantineStep);
    case TAutoQuarantineStep::DPF: return Call(DPFManagerQuarantineStep);
    case TAutoQuarantineStep::CPL: return Call(CPLManagerQuarantineStep);
    case TAutoQuarantineStep::SPI: return Call(AutoQuarantineSPI);
    case TAutoQuarantineStep::ActiveSetup: return Call(AutoQuarantineActiveSetup);
  }
  return nullptr;
}

TAutoQuarantineHost PlatformAutoQuarantineHost() {
  TAutoQuarantineHost h;
  h.NewStep = NewQuarantineStep;
  h.ProcessMessages = [] { forms::Application().ProcessMessages(); };
  h.IsNT = [] { return IsNTPlatform(); };
  return h;
}

using namespace forms;

TAutoQurantine* AutoQurantineForm = nullptr;

namespace {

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
  o.ServiceMode = cbServiceMode->ItemIndex() == 1 ? 1 : 0;
  return o;
}

bool TAutoQurantine::mbStartClick() {
  TAutoQuarantineHost& host = AutoQuarantineHost();
  auto bar = host.ProgressBar;
  host.ProgressBar = [this](int32_t position, int32_t max) {
    ProgressBar->SetRange(0, max);
    ProgressBar->SetPosition(position);
  };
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
  return AutoQurantineForm->mbStartClick();
}

}  // namespace ytk
