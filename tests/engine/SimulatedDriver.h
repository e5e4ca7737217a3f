// A simulated kernel for the driver front-ends: a loader whose answers are scripted per service,
// and device links that decode every request with the protocol module, answer from a scripted
// kernel state and record exactly the bytes they were sent.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/drivers/qDriverChannel.h"
#include "engine/drivers/qDriverProtocol.h"

namespace ytktest {

// What each kind of device understands.
enum class SimDeviceKind { kMain, kPartner, kRootkit, kSelfGuard };

struct SimRequest {
  std::string Link;
  uint32_t Code = 0;
  std::string In;
  uint32_t OutSize = 0;
};

// The state the devices answer from.
struct SimKernel {
  // Main driver.
  uint32_t SDTAddress = 0;
  uint32_t ServiceTable = 0;
  std::vector<uint32_t> ServiceEntries;
  uint32_t Sysenter = 0;
  ytk::driverv1::TIDTRegister IDT;
  uint32_t MemoryBase = 0;  // kernel memory [MemoryBase, MemoryBase + Memory.size())
  std::string Memory;
  std::map<std::u16string, ytk::driverv1::TDispatchTable> DispatchTables;
  std::vector<std::u16string> DebugTexts;
  uint32_t DebugAnswer = 0;
  // Rootkit-detection driver.
  std::vector<ytk::driverv1::TPMProcess> Processes;
  std::map<uint32_t, std::u16string> ProcessPaths;  // by table index
  // What the driver finds a second way, by table index; else the entry's own identifier and name.
  std::map<uint32_t, uint32_t> SecondPids;
  std::map<uint32_t, std::string> SecondNames;
  std::vector<ytk::driverv1::TPMModule> Modules;
  std::map<uint32_t, std::u16string> ModulePaths;  // by base
  std::vector<uint32_t> Killed;                    // table indexes
  bool RKStopped = false;
  // Self-guard driver.
  uint32_t ProtectedPid = 0;
  std::vector<uint32_t> MarkedPids;
  bool GuardStopped = false;
  int TrustedRun = -1;  // -1 never set, else 0 or 1
  // Registered clients, by device kind.
  std::map<SimDeviceKind, uint32_t> Clients;
};

class SimulatedDriver : public ytk::IDeviceChannel, public ytk::IDriverLoader {
 public:
  // Installs itself as both seams; the destructor restores the previous ones.
  SimulatedDriver();
  ~SimulatedDriver() override;
  SimulatedDriver(const SimulatedDriver&) = delete;
  SimulatedDriver& operator=(const SimulatedDriver&) = delete;

  // A device that exists now (the partner driver, a driver left running by an earlier start).
  void AddDevice(const std::string& link, SimDeviceKind kind);
  void RemoveDevice(const std::string& link);
  // Loading Service answers Status; a load that lets the driver run brings its device up.
  void ScriptLoad(const std::string& service, uint32_t status, const std::string& link, SimDeviceKind kind);
  void ScriptUnload(const std::string& service, uint32_t status);

  // Refuse requests of this function number (DeviceIoControl answers FALSE).
  void Refuse(uint32_t function) { refused_.insert(function); }
  // Claim more returned bytes than the reply buffer holds, as a broken driver might.
  void OverstateReturned(uint32_t extra) { overstate_ = extra; }
  // Answer only once a client of the right formula registered.
  void RequireRegistration(bool on) { requireClient_ = on; }

  ytk::TDeviceHandle Open(const std::string& link, uint32_t* lastError) override;
  bool Control(ytk::TDeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
               uint32_t outSize, uint32_t* returned) override;
  void Close(ytk::TDeviceHandle device) override;
  uint32_t Load(const std::string& serviceName) override;
  uint32_t Unload(const std::string& serviceName) override;

  SimKernel Kernel;
  std::vector<std::string> Opens;        // every link asked for, opened or not
  std::vector<SimRequest> Requests;      // every request sent
  std::vector<std::string> Loads, Unloads;
  size_t OpenHandles() const { return handles_.size(); }

 private:
  struct Script {
    uint32_t Status = ytk::kStatusNotImplemented;
    std::string Link;
    SimDeviceKind Kind = SimDeviceKind::kMain;
  };
  bool Answer(SimDeviceKind kind, uint32_t function, ytk::ByteView in, std::string& reply, bool& replied);

  std::map<std::string, SimDeviceKind> devices_;
  std::map<ytk::TDeviceHandle, std::string> handles_;
  ytk::TDeviceHandle next_ = 0x100;
  std::map<std::string, Script> loads_;
  std::map<std::string, uint32_t> unloads_;
  std::set<uint32_t> refused_;
  uint32_t overstate_ = 0;
  bool requireClient_ = false;
  ytk::IDeviceChannel* oldChannel_;
  ytk::IDriverLoader* oldLoader_;
};

// Bytes as spaced hexadecimal pairs ("0A 00 FF"), for readable failures.
std::string Hex(const std::string& bytes);

}  // namespace ytktest
