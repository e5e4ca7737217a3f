// The rootkit-detection driver's front-end: a system-start driver that keeps its own tables of
// processes and kernel modules, which the program compares with the lists the system gives.
// It installs the driver early in the load order, announces the program to it, reads its tables
// and ends processes through it. Not created in the partner edition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/drivers/qDriverService.h"

namespace ytk {

class TYTKDriverRK : public TDriverService {
 public:
  // Names from the machine (seed 3), device "\\.\YtkRMDeviceLink".
  TYTKDriverRK();

  bool IsUsable() const;
  // Writes the image "YTKRK", registers the system-start service "YTK-RK Kernel Driver" and
  // places it first in the second load-order group.
  bool InstallDriver();
  bool LoadDriver();
  bool UnloadDriver();
  bool UninstallDriver();
  // Whether the driver runs now, however it was started: the device link from the base (empty
  // when the base lacks the driver), then the device opened and closed again.
  bool IsDriverReady();

  // The requests: each opens the device anew; none looks at Loaded or changes Status.
  // The 8192-byte process table.
  bool GetProcessTable(std::string& dest);
  // The identifier of entry Index as the driver finds it a second way; 0 on failure.
  uint32_t GetProcessId(uint32_t index);
  // Empty on failure.
  std::string GetProcessName(uint32_t index);
  std::string GetProcessPath(uint32_t index);
  // Ends the process of entry Index, but only while the driver still finds ExpectedPid there:
  // the entry may have been reused since the table was read.
  bool KillProcess(uint32_t index, uint32_t expectedPid);
  // The 8200-byte module table.
  bool GetModuleTable(std::string& dest);
  std::string GetModulePath(uint32_t base);
  // False at once when the driver is not ready.
  bool RegisterClient();
  bool StopDriver();

 private:
  TDriverReply Request(const driverv1::TRequest& request) const { return Send(request.Function, request); }
  std::string PathOf(uint32_t function, uint32_t value);
};

// Through the calling thread's rootkit-detection front-end: 0 installed, loaded and registered;
// 1 the install failed (also without a front-end), 2 the load, 3 the registration. A failed load
// leaves the system-start service in place, so the driver runs from the next start on.
int32_t InstallPMDriver();
// Without unloading: the service and file removed, the running driver left until the next start;
// 7. With unloading: 1 the registration failed, 2 the stop request, 3 the unload and the removal
// after it, 4 the removal; 7 when only the removal after a failed unload worked; 0 success.
// 0 without a front-end.
int32_t RemovePMDriver(bool withUnload);

}  // namespace ytk
