// The simulated kernel: requests decoded with the protocol module and answered from SimKernel.
#include "SimulatedDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ytktest {

using namespace ytk::driverv1;
using ytk::ByteView;

namespace {

constexpr uint32_t kPartnerShift = kPartnerFunctionShift;

// The input of the dword requests is exactly four bytes.
bool Dword(ByteView in, uint32_t* v) { return in.size() == kDwordBytes && in.U32(0, v); }

}  // namespace

std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", c);
    s += b;
  }
  return s;
}

SimulatedDriver::SimulatedDriver() {
  oldChannel_ = ytk::SetDeviceChannel(this);
  oldLoader_ = ytk::SetDriverLoader(this);
}

SimulatedDriver::~SimulatedDriver() {
  ytk::SetDeviceChannel(oldChannel_);
  ytk::SetDriverLoader(oldLoader_);
}

void SimulatedDriver::AddDevice(const std::string& link, SimDeviceKind kind) { devices_[link] = kind; }
void SimulatedDriver::RemoveDevice(const std::string& link) { devices_.erase(link); }

void SimulatedDriver::ScriptLoad(const std::string& service, uint32_t status, const std::string& link,
                                 SimDeviceKind kind) {
  loads_[service] = {status, link, kind};
}

void SimulatedDriver::ScriptUnload(const std::string& service, uint32_t status) { unloads_[service] = status; }

uint32_t SimulatedDriver::Load(const std::string& serviceName) {
  Loads.push_back(serviceName);
  auto it = loads_.find(serviceName);
  if (it == loads_.end()) return ytk::kStatusNotImplemented;
  if (ytk::DriverRuns(it->second.Status)) AddDevice(it->second.Link, it->second.Kind);
  return it->second.Status;
}

uint32_t SimulatedDriver::Unload(const std::string& serviceName) {
  Unloads.push_back(serviceName);
  auto it = unloads_.find(serviceName);
  const uint32_t status = it == unloads_.end() ? ytk::kStatusSuccess : it->second;
  if (status == ytk::kStatusSuccess) {
    auto load = loads_.find(serviceName);
    if (load != loads_.end()) RemoveDevice(load->second.Link);
  }
  return status;
}

ytk::TDeviceHandle SimulatedDriver::Open(const std::string& link, uint32_t* lastError) {
  Opens.push_back(link);
  if (!devices_.count(link)) {
    if (lastError) *lastError = 2;  // ERROR_FILE_NOT_FOUND
    return 0;
  }
  if (lastError) *lastError = 0;
  const ytk::TDeviceHandle h = next_++;
  handles_[h] = link;
  return h;
}

void SimulatedDriver::Close(ytk::TDeviceHandle device) { handles_.erase(device); }

bool SimulatedDriver::Control(ytk::TDeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                              uint32_t outSize, uint32_t* returned) {
  if (returned) *returned = 0;
  auto h = handles_.find(device);
  if (h == handles_.end()) return false;
  const std::string input(static_cast<const char*>(in), inSize);
  Requests.push_back({h->second, code, input, outSize});
  auto d = devices_.find(h->second);
  if (d == devices_.end()) return false;
  // Every request of the drivers is METHOD_BUFFERED on FILE_DEVICE_UNKNOWN.
  if ((code & ~(0xFFFu << 2)) != RequestCode(0)) return false;
  uint32_t function = FunctionOfCode(code);
  if (d->second == SimDeviceKind::kPartner) {
    if (function < 0x800 + kPartnerShift) return false;
    function -= kPartnerShift;
  }
  if (refused_.count(function)) return false;
  std::string reply;
  bool replied = false;
  if (!Answer(d->second, function, ByteView(input), reply, replied)) return false;
  const size_t n = std::min<size_t>(reply.size(), outSize);
  if (n && out) std::memcpy(out, reply.data(), n);
  if (returned) *returned = static_cast<uint32_t>(n) + (replied ? overstate_ : 0);
  return true;
}

bool SimulatedDriver::Answer(SimDeviceKind kind, uint32_t fn, ByteView in, std::string& reply, bool& replied) {
  SimKernel& k = Kernel;
  uint32_t v = 0;
  const SimDeviceKind clientKind = kind == SimDeviceKind::kPartner ? SimDeviceKind::kMain : kind;
  const bool registration = (kind == SimDeviceKind::kRootkit && fn == kFnRKRegisterClient) ||
                            ((kind == SimDeviceKind::kMain || kind == SimDeviceKind::kPartner) && fn == kFnRegisterClient);
  if (requireClient_ && !registration && kind != SimDeviceKind::kSelfGuard && !k.Clients.count(clientKind)) return false;
  replied = true;

  if (kind == SimDeviceKind::kSelfGuard) {
    replied = false;
    switch (fn) {
      case kFnSGProtectProcess:
      case kFnSGMarkProcess:
        if (in.size() != kSGProcessRequestBytes || !in.U32(0, &v) || v == 0) return false;
        if (fn == kFnSGProtectProcess) k.ProtectedPid = v;
        else k.MarkedPids.push_back(v);
        return true;
      case kFnSGStopGuard:
        if (!Dword(in, &v) || v != 1) return false;
        k.GuardStopped = true;
        return true;
      case kFnSGSetTrustedRun:
        if (!Dword(in, &v) || v > 1) return false;
        k.TrustedRun = static_cast<int>(v);
        return true;
    }
    return false;
  }

  if (kind == SimDeviceKind::kRootkit) {
    const auto entry = [&](uint32_t index) -> TPMProcess* {
      for (TPMProcess& p : k.Processes)
        if (p.Index == index) return &p;
      return nullptr;
    };
    switch (fn) {
      case kFnRKGetProcessTable:
        if (!Dword(in, &v)) return false;
        reply = ProcessTableBytes(k.Processes);
        return true;
      case kFnRKGetProcessId:
      case kFnRKGetProcessName:
      case kFnRKGetProcessPath:
      case kFnRKKillProcess: {
        if (!Dword(in, &v)) return false;
        TPMProcess* p = entry(v);
        if (!p) return false;
        if (fn == kFnRKGetProcessId) reply = DwordBytes(k.SecondPids.count(v) ? k.SecondPids[v] : p->Pid);
        if (fn == kFnRKGetProcessName)
          reply = (k.SecondNames.count(v) ? k.SecondNames[v] : p->Name).substr(0, kProcessNameReplyBytes);
        if (fn == kFnRKGetProcessPath) reply = PathBytes(k.ProcessPaths[v]);
        if (fn == kFnRKKillProcess) {
          k.Killed.push_back(v);
          k.Processes.erase(k.Processes.begin() + (p - k.Processes.data()));
          replied = false;
        }
        return true;
      }
      case kFnRKGetModuleTable:
        if (!Dword(in, &v)) return false;
        reply = ModuleTableBytes(k.Modules);
        return true;
      case kFnRKGetModulePath:
        if (!Dword(in, &v) || !k.ModulePaths.count(v)) return false;
        reply = PathBytes(k.ModulePaths[v]);
        return true;
      case kFnRKRegisterClient: {
        uint32_t pid = 0;
        if (!AcceptClient(TClientKind::kRootkit, in, &pid)) return false;
        k.Clients[SimDeviceKind::kRootkit] = pid;
        replied = false;
        return true;
      }
      case kFnRKStopDriver:
        if (!Dword(in, &v) || v != 1) return false;
        k.RKStopped = true;
        replied = false;
        return true;
    }
    return false;
  }

  // The main driver and the partner's.
  const auto memory = [&](uint32_t address, uint32_t length) -> bool {
    return address >= k.MemoryBase && ytk::InBounds(k.Memory.size(), address - k.MemoryBase, length);
  };
  switch (fn) {
    case kFnGetSDTAddress:
    case kFnGetServiceTableAddress:
    case kFnGetServiceCount:
    case kFnGetSysenterAddress:
      if (!Dword(in, &v) || v != 0) return false;
      reply = DwordBytes(fn == kFnGetSDTAddress           ? k.SDTAddress
                         : fn == kFnGetServiceTableAddress ? k.ServiceTable
                         : fn == kFnGetServiceCount        ? static_cast<uint32_t>(k.ServiceEntries.size())
                                                           : k.Sysenter);
      return true;
    case kFnGetServiceEntry:
      if (!Dword(in, &v) || v >= k.ServiceEntries.size()) return false;
      reply = DwordBytes(k.ServiceEntries[v]);
      return true;
    case kFnSetServiceEntry: {
      uint32_t address = 0;
      if (in.size() != kServiceEntryRequestBytes || !in.U32(0, &v) || !in.U32(4, &address) ||
          v >= k.ServiceEntries.size())
        return false;
      k.ServiceEntries[v] = address;
      replied = false;
      return true;
    }
    case kFnDebugQuery:
      k.DebugTexts.push_back(Utf16FromBytes(in));
      reply = DwordBytes(k.DebugAnswer);
      return true;
    case kFnReadKernelMemory:
    case kFnReadKernelMemoryBlock: {
      uint32_t address = 0, length = 0;
      uint16_t pad = 0xFFFF;
      if (in.size() != kMemoryRequestBytes || !in.U32(0, &address) || !in.U32(4, &length) || !in.U16(8, &pad) ||
          pad != 0 || !memory(address, length))
        return false;
      reply = k.Memory.substr(address - k.MemoryBase, length);
      return true;
    }
    case kFnWriteKernelMemory: {
      uint32_t address = 0, length = 0;
      if (!in.U32(0, &address) || !in.U32(4, &length) || in.size() != kWriteHeaderBytes + uint64_t{length} ||
          !memory(address, length))
        return false;
      k.Memory.replace(address - k.MemoryBase, length, in.Str(kWriteHeaderBytes, length));
      replied = false;
      return true;
    }
    case kFnRegisterClient: {
      uint32_t pid = 0;
      if (!AcceptClient(TClientKind::kMain, in, &pid)) return false;
      k.Clients[SimDeviceKind::kMain] = pid;
      replied = false;
      return true;
    }
    case kFnGetDriverDispatchTable: {
      std::u16string name = Utf16FromBytes(in);
      if (in.size() % 2 || name.empty() || name.back() != u'\0') return false;
      name.pop_back();
      auto it = k.DispatchTables.find(name);
      if (it == k.DispatchTables.end()) return false;
      reply = DispatchTableBytes(it->second);
      return true;
    }
    case kFnSetSysenterAddress:
      if (!Dword(in, &v)) return false;
      k.Sysenter = v;
      replied = false;
      return true;
    case kFnGetIDTRegister:
      if (!Dword(in, &v) || v != 0) return false;
      reply = IDTRegisterBytes(k.IDT);
      return true;
  }
  return false;
}

}  // namespace ytktest
