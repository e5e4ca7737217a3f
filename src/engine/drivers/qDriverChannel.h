// The two seams through which the driver front-ends reach the kernel: a loader (load and unload
// a driver service, answering an NTSTATUS) and a device channel (open a device link, send one
// control request, close). Production uses the system's calls; tests put a simulated driver in
// their place. Also what the front-ends take from the machine: the driver names, the own process
// identifier, the registration's random numbers and the text form of names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ytk {

// NTSTATUS values the front-ends compare with.
constexpr uint32_t kStatusSuccess = 0;
constexpr uint32_t kStatusNotImplemented = 0xC0000002;   // Wine's ZwLoadDriver
constexpr uint32_t kStatusImageAlreadyLoaded = 0xC000010E;
// True for the two statuses after which the driver runs.
constexpr bool DriverRuns(uint32_t status) { return status == kStatusSuccess || status == kStatusImageAlreadyLoaded; }

class IDriverLoader {
 public:
  virtual ~IDriverLoader() = default;
  // ZwLoadDriver / ZwUnloadDriver of the service key HKLM\SYSTEM\CurrentControlSet\Services\Name.
  virtual uint32_t Load(const std::string& serviceName) = 0;
  virtual uint32_t Unload(const std::string& serviceName) = 0;
};

// A device handle as the channel gives it; 0 is no device.
using TDeviceHandle = uintptr_t;

class IDeviceChannel {
 public:
  virtual ~IDeviceChannel() = default;
  // CreateFileA(Link, GENERIC_READ, no sharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL). LastError
  // receives GetLastError right after the call, success or not.
  virtual TDeviceHandle Open(const std::string& link, uint32_t* lastError) = 0;
  // DeviceIoControl, no overlapped structure. Returned receives the bytes the driver returned.
  virtual bool Control(TDeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t* returned) = 0;
  virtual void Close(TDeviceHandle device) = 0;
};

// The process-wide seams: the system's calls on Windows; natively a loader that answers
// kStatusNotImplemented and a channel whose every open fails with error 2, as no driver exists.
IDriverLoader& DriverLoader();
IDeviceChannel& DeviceChannel();
// Replace them (tests); null restores the default. Each answers the previous override.
IDriverLoader* SetDriverLoader(IDriverLoader* loader);
IDeviceChannel* SetDeviceChannel(IDeviceChannel* channel);

// The eight-character lower-case name of a driver's service and file for a seed (1 main, 2
// self-guard, 3 rootkit detection, 4 boot-time cleaner): MachineSpecificName(8, Seed) on Windows,
// the same formula over an empty machine natively. Tests replace it; an empty function restores.
using TDriverNameSource = std::function<std::string(int32_t seed)>;
std::string DriverName(int32_t seed);
void SetDriverNameSource(TDriverNameSource source);

// The service-control functions are there (BindServiceControlApi); natively always, where the
// registry stands in for the services.
bool DriverServiceApiBound();

// The calling process's identifier.
uint32_t OwnProcessId();

// A random number below Bound for the registration handshake; tests make it predictable.
using TDriverRandomSource = std::function<uint32_t(uint32_t bound)>;
uint32_t DriverRandom(uint32_t bound);
void SetDriverRandomSource(TDriverRandomSource source);

// ANSI texts (names, paths) as the drivers take them, UTF-16, and back.
std::u16string DriverText16(const std::string& ansi);
std::string DriverText8(const std::u16string& wide);

// Removes a driver file the program wrote: only inside the program's folder tree, as images are
// only written there. True when no such file is left.
bool DeleteDriverFile(const std::string& fileName);

}  // namespace ytk
