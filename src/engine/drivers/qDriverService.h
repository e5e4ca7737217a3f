// What the four driver front-ends share: the driver's file and service, its load and unload
// through the loader seam, one request through the device seam, and the load-order group of the
// drivers that start with the system.
#pragma once

#include <cstdint>
#include <string>

#include "engine/drivers/qDriverProtocol.h"

namespace ytk {

class TKMBase;
class TRegistry;

// HKLM\SYSTEM\CurrentControlSet\Services\, where every driver's service key lies.
inline constexpr const char* kServicesKeyPath = "SYSTEM\\CurrentControlSet\\Services\\";

// Start types of the driver services.
constexpr uint32_t kServiceSystemStart = 1;
constexpr uint32_t kServiceDemandStart = 3;

// The answer of one request.
struct TDriverReply {
  bool Opened = false;     // the device opened
  uint32_t OpenError = 0;  // GetLastError after the open
  bool Ok = false;         // DeviceIoControl answered TRUE
  uint32_t Returned = 0;   // bytes the driver returned, never more than the reply buffer
  std::string Out;         // the reply buffer, OutSize bytes
};

class TDriverService {
 public:
  virtual ~TDriverService() = default;

  void SetFolder(const std::string& folder) { Folder = folder; }
  std::string DriverFile() const { return Folder + FileName; }

  uint8_t Enabled = 1;
  uint8_t Loaded = 0;
  std::string Folder;    // with a trailing "\"
  std::string FileName;  // ServiceName + ".sys"
  uint8_t ServiceApiBound = 0;
  TKMBase* KMBase = nullptr;  // not owned; null in the partner edition
  std::string ServiceName;
  std::string DeviceLink;
  uint32_t Status = 0;  // NTSTATUS of the last load, or the registry result of the last (un)install

  // "$YTK0657 [Status]" at level 10, the first time only: every later load fails the same way
  // until the system changes, and the users go on without the driver.
  void LogUnavailableOnce();

 protected:
  // Names from DriverName(Seed); ServiceApiBound from DriverServiceApiBound.
  TDriverService(int32_t seed, std::string deviceLink);

  // NT platform, Enabled and ServiceApiBound.
  bool ServiceUsable() const;
  // Writes the image Key to DriverFile (replacing DeviceLink by the base's link) and registers
  // the service. A service key is only written for a file that the base has just written: without
  // a base, or when the image could not be written, nothing is registered and the answer is false
  // (with NoImageLine, when given, as a level-10 line).
  bool ExtractAndRegister(const char* key, const char* displayName, uint32_t startType,
                          const char* noImageLine = nullptr);
  // Status := the loader's answer; Loaded := the driver runs. Answers Loaded.
  bool LoadService();
  // The loader's answer is returned; Loaded := 0 whatever it was.
  uint32_t UnloadService();
  // Status := DeleteDriverService; the driver file is removed. True when Status is 0.
  bool RemoveService();
  // Opens DeviceLink, sends Request with the control code of Function (the number the driver
  // takes, which may differ from Request.Function), closes. The reply buffer starts zeroed.
  TDriverReply Send(uint32_t function, const driverv1::TRequest& request) const;

 private:
  bool unavailableLogged_ = false;
};

// NTSTATUS as eight upper-case hexadecimal digits.
std::string StatusHex(uint32_t status);

// The second name of HKLM\SYSTEM\CurrentControlSet\Control\ServiceGroupOrder\List, trimmed;
// empty when the key, the value or a second name is missing or cannot be read.
std::string SecondServiceGroup();
// Writes "Group" (when not empty) and "Tag" = 1 into the open service key, so that the driver
// starts first within one of the first groups. Raises ERegistryException as the registry does.
void WriteGroupAndTag(TRegistry& serviceKey, const std::string& group);

}  // namespace ytk
