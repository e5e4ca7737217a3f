// Automatic quarantine: for each chosen category the manager reads its list and copies what the
// known-files check does not vouch for into quarantine, unasked, in a fixed order of fourteen
// steps. The managers come from a factory, so a step whose manager is not built only logs; the
// run itself needs no window and runs natively over test managers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ytk {

struct TAutoQuarantineOptions {
  bool Process = true;
  bool ProcessLib = true;  // step 1 copies the processes' modules too
  bool Service = true;
  int32_t ServiceMode = 0;  // 0 active services and drivers only, 1 all of them
  bool KernelModules = true, Autorun = true, OpenPorts = true, SPI = true, IEExt = true, ExplorerExt = true,
       PrintExt = true, TaskScheduler = true, Protocols = true, DPF = true, CPL = true, AS = true;
};

// The steps, numbered as their debug lines.
enum class TAutoQuarantineStep : int32_t {
  Process = 1, KernelModules, Service, Autoruns, BHO, ExplorerExt, PrintExt, TaskScheduler, OpenPorts, Protocols, DPF,
  CPL, SPI, ActiveSetup,
};

struct TAutoQuarantineStepRow {
  TAutoQuarantineStep Id;
  bool TAutoQuarantineOptions::*Box;
  bool NTOnly;
  const char* Name;  // in "AutoQurantine: <name> not available in this build"
};
// The fourteen steps in their order.
const std::vector<TAutoQuarantineStepRow>& AutoQuarantineSteps();

// The services window's state selection for step 3: 0 active, 2 all.
inline int32_t AutoQuarantineServiceState(const TAutoQuarantineOptions& o) { return o.ServiceMode == 1 ? 2 : 0; }

// One step's manager, alive for its step only.
class TQuarantineStep {
 public:
  virtual ~TQuarantineStep() = default;
  virtual void RefreshList() = 0;
  virtual void QuarantineUnknown() = 0;
};

struct TAutoQuarantineHost {
  // The manager of a step; null: not built, the step only logs and steps on.
  std::function<std::unique_ptr<TQuarantineStep>(TAutoQuarantineStep, const TAutoQuarantineOptions&)> NewStep;
  std::function<void()> ProcessMessages;
  std::function<void(int32_t position, int32_t max)> ProgressBar;  // the window's bar
  std::function<bool()> IsNT;                                      // null: NT
};
TAutoQuarantineHost& AutoQuarantineHost();
// The program's: the managers built so far (Windows); natively none.
TAutoQuarantineHost PlatformAutoQuarantineHost();
std::unique_ptr<TQuarantineStep> NewQuarantineStep(TAutoQuarantineStep id, const TAutoQuarantineOptions& options);

// The run. False, with nothing done, while another run is in progress (the run processes
// messages between steps, and two runs would share the managers). An exception in a step ends
// the run and reaches the caller; that step's manager is freed.
bool RunAutoQuarantineSteps(const TAutoQuarantineOptions& options);

// Every category, active services only, no window shown and no final box. False when refused.
// On Windows it runs through a hidden window of its own (uAutoQurantineForm.cpp).
bool RunAutoQuarantine();

}  // namespace ytk
