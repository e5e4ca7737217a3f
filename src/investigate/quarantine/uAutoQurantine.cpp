// The automatic quarantine's run.
#include "investigate/quarantine/uAutoQurantine.h"

#include <algorithm>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {

// Runs the automatic quarantine over a fixed table of steps. For each chosen row the host's
// factory builds a manager, which reads its list, quarantines what is unknown and is freed before
// the next row. A flag refuses a second run while one is in progress, which matters because
// messages are processed between steps. The host's callbacks are optional and are tested before
// use.
const std::vector<TAutoQuarantineStepRow>& AutoQuarantineSteps() {
  using S = TAutoQuarantineStep;
  using O = TAutoQuarantineOptions;
  // The table's order is the order of the run. Box points to the option that chooses the step, so
  // a new category needs an enum value, an option and a row.
  static const std::vector<TAutoQuarantineStepRow> kRows = {
      {S::Process, &O::Process, false, "ProcessView"},
      {S::KernelModules, &O::KernelModules, true, "KernelObjectsView"},
      {S::Service, &O::Service, true, "ServiceView"},
      {S::Autoruns, &O::Autorun, false, "Autoruns"},
      {S::BHO, &O::IEExt, false, "BHOManager"},
      {S::ExplorerExt, &O::ExplorerExt, false, "ExplorerExtManager"},
      {S::PrintExt, &O::PrintExt, false, "PrintExtManager"},
      {S::TaskScheduler, &O::TaskScheduler, false, "TaskScheduler"},
      {S::OpenPorts, &O::OpenPorts, false, "NetOpenPorts"},
      {S::Protocols, &O::Protocols, false, "ProtocolManager"},
      {S::DPF, &O::DPF, false, "DPFManager"},
      {S::CPL, &O::CPL, false, "CPLManager"},
      {S::SPI, &O::SPI, false, "SPIView"},
      {S::ActiveSetup, &O::AS, false, "ActiveSetupManager"},
  };
  return kRows;
}

// The host is built at first use and returned by reference, so a caller can replace its functions
// before a run.
TAutoQuarantineHost& AutoQuarantineHost() {
  static TAutoQuarantineHost host = PlatformAutoQuarantineHost();
  return host;
}

namespace {

constexpr int32_t kBarMax = 13;
bool g_running = false;

void Debug(const std::string& text) { AddToDebugLog("AutoQurantine " + text); }

// However the run ends: the guard released.
struct TRunEnd {
  ~TRunEnd() { g_running = false; }
};

}  // namespace

bool RunAutoQuarantineSteps(const TAutoQuarantineOptions& o) {
  if (g_running) {
    AddToLog("$YTK3121", kLogWarning);
    // Returns before the TRunEnd object exists, so a refused call cannot release the guard of the
    // run in progress.
    return false;
  }
  g_running = true;
  TRunEnd end;
  TAutoQuarantineHost& host = AutoQuarantineHost();
  Debug("0");
  int32_t bar = 0;
  // Fourteen steps share a bar of thirteen: the last steps stay at its end.
  auto barTo = [&](int32_t position) {
    // The true count is kept and only the shown value is capped. Starting from 1, the twelfth step
    // brings it to 13; the next two count 14 and 15 but still show 13.
    bar = position;
    if (host.ProgressBar) host.ProgressBar(std::min(bar, kBarMax), kBarMax);
  };
  barTo(0);
  TqProgress* progress = ThreadCtx().Progress.get();
  if (progress) progress->AddMax(kBarMax * 100);
  barTo(1);
  if (host.ProcessMessages) host.ProcessMessages();
  const bool nt = !host.IsNT || host.IsNT();
  for (const TAutoQuarantineStepRow& row : AutoQuarantineSteps()) {
    // A skipped row moves neither bar: with three steps run, the bar goes from 1 to 4.
    if (!(o.*row.Box) || (row.NTOnly && !nt)) continue;
    const int32_t n = static_cast<int32_t>(row.Id);
    Debug(std::to_string(n));
    {
      // The inner block frees the manager before messages are processed below.
      std::unique_ptr<TQuarantineStep> step = host.NewStep ? host.NewStep(row.Id, o) : nullptr;
      if (!step) {
        Debug(std::string(": ") + row.Name + " not available in this build");
      } else if (row.Id == TAutoQuarantineStep::TaskScheduler) {
        Debug("8.1");
        step->RefreshList();
        Debug("8.2");
        step->QuarantineUnknown();
        Debug("8.3");
      } else {
        step->RefreshList();
        step->QuarantineUnknown();
      }
      barTo(bar + 1);
      if (progress) progress->Step(100);
    }
    if (row.Id != TAutoQuarantineStep::PrintExt && host.ProcessMessages) host.ProcessMessages();
  }
  barTo(0);
  Debug("End");
  return true;
}

#ifndef _WIN32
TAutoQuarantineHost PlatformAutoQuarantineHost() {
  TAutoQuarantineHost h;
  // The other callbacks stay empty: no bar, no message processing, and the system counts as NT.
  h.NewStep = NewQuarantineStep;
  return h;
}

// Natively there is no machine to read: no manager is built.
std::unique_ptr<TQuarantineStep> NewQuarantineStep(TAutoQuarantineStep, const TAutoQuarantineOptions&) {
  return nullptr;
}

bool RunAutoQuarantine() { return RunAutoQuarantineSteps(TAutoQuarantineOptions{}); }
#endif

}  // namespace ytk
