// The whole rootkit search, the scan's first stage and the script procedure "SearchRootkit":
// process lists obtained in different ways compared, services listed before and after the
// user-mode repairs, the hook checks in between, handle and window owners missing from the
// system's list, and the rootkit-detection driver's own process and module tables.
#pragma once

#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/system/qServices.h"
#include "engine/rootkits/qNativeProcessList.h"

namespace ytk {

class TRootkitBase;
struct TRootkitDLLSetup;

// What the search reads of the machine besides the kernel (IKernelInfo) and the drivers.
class IRootkitSystem {
 public:
  virtual ~IRootkitSystem() = default;
  virtual bool IsNT() = 0;
  // The ordinary process enumeration.
  virtual void ProcessList(std::vector<TProcessInfo>& list) = 0;
  virtual bool NativeProcessList(TNativeProcessList& list) = 0;
  virtual bool UnhookedProcessList(TNativeProcessList& list) = 0;
  virtual bool HiddenProcesses(TNativeProcessList& list) = 0;
  // Services and drivers in every state.
  virtual void ServicesFromSCM(TServiceArray& list) = 0;
  virtual void ServicesFromRegistry(TServiceArray& list) = 0;
  // A directory search with every attribute finds the name.
  virtual bool FileFound(const std::string& path) = 0;
  virtual bool GuardActive() = 0;
  // CheckDllHooks with the system folder and the record's lists.
  virtual void CheckDllHooks(const TRootkitDLLSetup& setup, bool repair) = 0;
};

// The running system on Windows; natively a machine that is not NT and lists nothing. Set
// answers the previous override; null restores the default.
IRootkitSystem& RootkitSystem();
IRootkitSystem* SetRootkitSystem(IRootkitSystem* system);

// Loads the rootkit base from BaseFolder and runs the search. UserModeLock repairs user-mode
// hooks, KernelModeLock kernel-mode hooks.
void SearchRootkit(bool userModeLock, bool kernelModeLock);
// The search over a base already loaded (BaseLoaded: whether it loaded).
void RunRootkitSearch(const TRootkitBase& base, bool baseLoaded, bool userModeLock, bool kernelModeLock);
// Stage 1.4: the rootkit-detection driver's tables against the system's lists.
void SearchByPMDriver();

}  // namespace ytk
