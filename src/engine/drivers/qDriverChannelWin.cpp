// The system's side of the driver seams: ZwLoadDriver through the service helpers, devices
// through CreateFileA and DeviceIoControl.
#include <windows.h>

#include "core/runtime/qBinding.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "engine/drivers/qDriverChannel.h"

namespace ytk {

namespace {

// Connects the driver seams to Windows: loading and unloading go through the service helpers, and
// requests go through a device handle opened by link name. A caller opens a link, sends control
// requests with the handle it got and then closes it. Handles travel as plain integers in which 0
// means no device, so the Windows value for a failed open is translated on the way out.
class SystemLoader : public IDriverLoader {
 public:
  uint32_t Load(const std::string& serviceName) override {
    return static_cast<uint32_t>(LoadDriverByService(serviceName));
  }
  uint32_t Unload(const std::string& serviceName) override {
    return static_cast<uint32_t>(UnloadDriverByService(serviceName));
  }
};

class SystemChannel : public IDeviceChannel {
 public:
  TDeviceHandle Open(const std::string& link, uint32_t* lastError) override {
    // An empty link would name nothing the driver made.
    if (link.empty()) {
      if (lastError) *lastError = ERROR_FILE_NOT_FOUND;
      return 0;
    }
    HANDLE h = CreateFileA(link.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error code is read before anything else runs, because another system call could
    // overwrite it.
    if (lastError) *lastError = GetLastError();
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, which is -1 and not null, so without
    // this mapping a failed open would pass a test against 0.
    return h == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<TDeviceHandle>(h);
  }
  bool Control(TDeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    // Windows requires a place for the byte count when no overlapped structure is given, so a
    // local is passed even if the caller does not want the number.
    DWORD got = 0;
    const bool ok = DeviceIoControl(reinterpret_cast<HANDLE>(device), code, const_cast<void*>(in), inSize, out,
                                    outSize, &got, nullptr) != 0;
    if (returned) *returned = got;
    return ok;
  }
  void Close(TDeviceHandle device) override { CloseHandle(reinterpret_cast<HANDLE>(device)); }
};

}  // namespace

IDriverLoader& SystemDriverLoader() {
  static SystemLoader loader;
  return loader;
}

IDeviceChannel& SystemDeviceChannel() {
  static SystemChannel channel;
  return channel;
}

// The length 8 must stay equal to kDriverNameChars, which the native build uses for the same
// names.
std::string SystemDriverName(int32_t seed) { return MachineSpecificName(8, seed); }

bool DriverServiceApiBound() { return BindServiceControlApi(); }

uint32_t OwnProcessId() { return GetCurrentProcessId(); }

}  // namespace ytk
