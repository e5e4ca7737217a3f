// The rootkit search's machine seam over the running system.
#include <windows.h>

#include "core/system/SystemMonitor.h"
#include "core/system/qServices.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/rootkits/qRootkitSearch.h"
#include "engine/rootkits/qUserModeHooks.h"

namespace ytk {

namespace {

// Services and drivers (kind 2) in every state (2).
constexpr int kAllKinds = 2;
constexpr int kAllStates = 2;

// Has no fields: each method asks the system anew, so lists taken before and after a repair can be
// compared.
class TRunningSystem : public IRootkitSystem {
 public:
  bool IsNT() override { return IsNTPlatform(); }
  void ProcessList(std::vector<TProcessInfo>& list) override { TPSAPIProcessInfo().GetProcessList(list); }
  bool NativeProcessList(TNativeProcessList& list) override { return GetNativeProcessList(list); }
  bool UnhookedProcessList(TNativeProcessList& list) override { return GetNativeProcessListUnhooked(list); }
  bool HiddenProcesses(TNativeProcessList& list) override { return SearchHiddenProcesses(list); }
  void ServicesFromSCM(TServiceArray& list) override {
    // The manager dies with the call, so its list is moved out instead of copied. What the
    // caller's list held before is replaced, not added to.
    TServiceManager m;
    m.LoadFromSCM(kAllKinds, kAllStates);
    list = std::move(m.Services);
  }
  void ServicesFromRegistry(TServiceArray& list) override {
    TServiceManager m;
    m.LoadFromRegistry(kAllKinds);
    list = std::move(m.Services);
  }
  bool FileFound(const std::string& path) override {
    // The call needs a record to fill, but only whether something matched is passed on.
    TSearchRec rec;
    return FindFileExists(path, rec);
  }
  bool GuardActive() override { return IsYTKGuardActive(); }
  void CheckDllHooks(const TRootkitDLLSetup& setup, bool repair) override {
    // Inside this method the plain name would find the method itself, so ytk:: is needed to reach
    // the free function.
    ytk::CheckDllHooks(GetSystemFolder(), setup.DllName, repair, setup.IncludeExports, setup.ExcludeExports);
  }
};

}  // namespace

IRootkitSystem& PlatformRootkitSystem() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static TRunningSystem system;
  return system;
}

}  // namespace ytk
