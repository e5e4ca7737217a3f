// Services and drivers of the computer: from the service control manager and, independently,
// straight from the Services registry key (the hidden-service search compares the two).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/registry/RegistryApi.h"

namespace ytk {

struct TServiceInfo {
  std::string Name;
  std::string DisplayName;  // as stored
  std::string StateText;    // message key; "?" for registry entries
  std::string ImagePath;    // SCM: resolved existing file; registry: as stored
  int32_t CheckResult = 0;  // -1 after LoadFromSCM, 0 after LoadFromRegistry
  std::string Group;
  std::string Dependencies;   // first name of the list (SCM only)
  int32_t ServiceType = 0;    // type bits; -1 when the registry's Type cannot be read
  uint32_t CurrentState = 0;  // SERVICE_STOPPED 1 .. SERVICE_PAUSED 7; 0 from the registry
};

using TServiceArray = std::vector<TServiceInfo>;

// The state's message key ("??" for an unknown state).
std::string ServiceStateText(uint32_t state);
// Type mask of a Kind: 0 services, 1 drivers, 2 both.
uint32_t ServiceKindMask(int kind);
// Splits "@file,-N" into file and resource number; false when Value is not of that form or the
// number is 0 or not a number.
bool ParseIndirectString(const std::string& value, std::string* file, int* id);

class TServiceManager {
 public:
  using StringLoader = std::function<std::string(const std::string& file, int id)>;

  // Windows: the real registry, the bound service-control functions, LoadStringFromModule.
  TServiceManager();
  // Over another registry (tests); no service control manager.
  TServiceManager(IRegistryApi& registry, StringLoader loader);

  void LoadFromSCM(int kind, int state);
  void LoadFromRegistry(int kind);
  bool ControlService(const std::string& name, uint32_t code);
  // True when the service stopped or was not running.
  bool StopService(const std::string& name);
  bool StartService(const std::string& name);
  bool DeleteService(const std::string& name);

  static bool NameInList(const std::string& name, const TServiceArray& list);
  static std::string ResolveImageFile(const std::string& imagePath, const std::string& ext);
  static bool CompareServices(const TServiceInfo& a, const TServiceInfo& b, int column);
  void Sort(int column);
  // Deletes the Services keys of the listed entries whose image is FileName (both resolved).
  // A shared service host in the system folder is refused: one false match would wipe the keys
  // of every service it hosts.
  void DeleteServiceKeysByFile(const std::string& fileName);
  int32_t GetStartType(const std::string& name);
  std::string GetDisplayName(const std::string& name);
  bool SetStartType(const std::string& name, int32_t value);

  bool ApiBound = false;
  TServiceArray Services;

 private:
  IRegistryApi& registry_;
  StringLoader loader_;
};

}  // namespace ytk
