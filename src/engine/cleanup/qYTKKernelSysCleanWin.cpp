// The service step of the registry clean-up: the service control manager lists the services.
#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "core/system/qServices.h"

namespace ytk {

void SysCleanServices(const std::vector<std::string>& files) {
  if (!IsNTPlatform()) return;
  TServiceManager services;
  services.LoadFromSCM(2, 2);  // services and drivers, in every state
  for (const std::string& f : files) services.DeleteServiceKeysByFile(f);
}

}  // namespace ytk
