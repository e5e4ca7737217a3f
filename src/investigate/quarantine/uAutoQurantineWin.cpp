// The automatic quarantine's managers on Windows.
#include <windows.h>

#include "core/system/qProcessHelpers.h"
#include "forms/Application.h"
#include "investigate/extensions/qActiveSetup.h"
#include "investigate/quarantine/uAutoQurantine.h"
#include "investigate/autoruns/uAutoruns.h"
#include "investigate/extensions/uBHOManager.h"
#include "investigate/extensions/uCPLManager.h"
#include "investigate/extensions/uDPFManager.h"
#include "investigate/extensions/uExplorerExtManager.h"
#include "investigate/processes/uKernelObjectsView.h"
#include "investigate/syscheck/uOpenPorts.h"
#include "investigate/extensions/uPrintExtManager.h"
#include "investigate/processes/uProcessView.h"
#include "investigate/extensions/uProtocolManager.h"
#include "investigate/syscheck/uSPIView.h"
#include "investigate/syscheck/uServiceView.h"
#include "investigate/extensions/uTaskScheduler.h"

namespace ytk {

namespace {

// A manager window that lives in its global variable for one step, never shown; a window the
// variable held before (one the user has open) gets its variable back afterwards.
template <class W>
class TWindowStep : public TQuarantineStep {
 public:
  // The member initialisers note the old pointer in saved_ before the body empties the variable
  // and puts the new window there. The window exists from this point on, before RefreshList is
  // called.
  TWindowStep(W*& global, std::function<void(W&)> refresh, std::function<void(W&)> copy)
      : global_(global), saved_(global), refresh_(std::move(refresh)), copy_(std::move(copy)) {
    global_ = nullptr;
    global_ = new W();
  }
  ~TWindowStep() override {
    // The step's own window goes first, then the old pointer returns. Two steps over the same
    // variable must therefore end in the reverse order of their creation, or the wrong window
    // would be deleted.
    delete global_;
    global_ = saved_;
  }
  // Fills the list of the hidden window; QuarantineUnknown then works on what this read, so the
  // order of the two calls matters.
  void RefreshList() override { refresh_(*global_); }
  void QuarantineUnknown() override { copy_(*global_); }

 private:
  // A reference to the global pointer itself, not a copy of it: the constructor and destructor
  // change what the rest of the program sees in that variable.
  W*& global_;
  W* saved_;
  std::function<void(W&)> refresh_, copy_;
};

// A manager whose one call reads its list and copies what is not vouched for.
class TCallStep : public TQuarantineStep {
 public:
  explicit TCallStep(std::function<void()> run) : run_(std::move(run)) {}
  // Nothing to do ahead of time, as the call in QuarantineUnknown does its own reading.
  // AutoQuarantineOpenPorts, for one, refreshes its model and then copies from it.
  void RefreshList() override {}
  void QuarantineUnknown() override { run_(); }

 private:
  std::function<void()> run_;
};

// Takes a plain function as well as a lambda, which keeps the cases of NewQuarantineStep to one
// line each.
std::unique_ptr<TQuarantineStep> Call(std::function<void()> run) { return std::make_unique<TCallStep>(std::move(run)); }

}  // namespace

std::unique_ptr<TQuarantineStep> NewQuarantineStep(TAutoQuarantineStep id, const TAutoQuarantineOptions& o) {
  switch (id) {
    case TAutoQuarantineStep::Process: {
      // Taken out of the options by value: the step keeps its lambda after this function returns,
      // when the caller's options may be gone. The service mode below is captured in the same way.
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
  // Reached for an id that has no case above; the caller gets null instead of a step.
  return nullptr;
}

// Fills in the creation of steps, the message pump and the platform test. ProgressBar keeps its
// default here, since the window's mbStartClick sets it for the length of a run.
TAutoQuarantineHost PlatformAutoQuarantineHost() {
  TAutoQuarantineHost h;
  h.NewStep = NewQuarantineStep;
  h.ProcessMessages = [] { forms::Application().ProcessMessages(); };
  h.IsNT = [] { return IsNTPlatform(); };
  return h;
}

}  // namespace ytk
