// The seams' overrides, the driver names, the random source and the driver-file removal; the
// native build's stand-ins for the system's calls.
#include "engine/drivers/qDriverChannel.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "engine/bases/qKMBase.h"
#include "engine/qAVKernel.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace ytk {

namespace {

// Gives the driver front-ends their loader, device channel, driver names and random numbers
// through settings that can be replaced for the whole process. The accessors look at the override
// on each call and fall back to the platform function when none is set, so a replacement reaches
// later calls but not a reference a caller already holds. The overrides are plain globals without
// a lock, so set them while no other thread is calling. Outside Windows the fallbacks at the end
// refuse to load drivers or open devices.
IDriverLoader* g_loader = nullptr;
IDeviceChannel* g_channel = nullptr;
TDriverNameSource g_names;
TDriverRandomSource g_random;

constexpr int32_t kDriverNameChars = 8;

}  // namespace

// The platform's own, in qDriverChannelWin.cpp or below.
IDriverLoader& SystemDriverLoader();
IDeviceChannel& SystemDeviceChannel();
std::string SystemDriverName(int32_t seed);

IDriverLoader& DriverLoader() { return g_loader ? *g_loader : SystemDriverLoader(); }
IDeviceChannel& DeviceChannel() { return g_channel ? *g_channel : SystemDeviceChannel(); }

// Ownership stays with the caller: the pointer is stored as it is, so the loader must outlive its
// time as the override. Passing the returned pointer back in restores the earlier state.
IDriverLoader* SetDriverLoader(IDriverLoader* loader) {
  IDriverLoader* old = g_loader;
  g_loader = loader;
  return old;
}

IDeviceChannel* SetDeviceChannel(IDeviceChannel* channel) {
  IDeviceChannel* old = g_channel;
  g_channel = channel;
  return old;
}

std::string DriverName(int32_t seed) { return g_names ? g_names(seed) : SystemDriverName(seed); }
void SetDriverNameSource(TDriverNameSource source) { g_names = std::move(source); }

uint32_t DriverRandom(uint32_t bound) {
  if (bound == 0) return 0;
  // The modulo keeps an override's answer below the bound whatever it returns: 70000 with a bound
  // of 65536 becomes 4464.
  if (g_random) return g_random(bound) % bound;
  static std::random_device device;
  return device() % bound;
}
void SetDriverRandomSource(TDriverRandomSource source) { g_random = std::move(source); }

bool DeleteDriverFile(const std::string& fileName) {
  // The path check comes first, so a name outside the permitted tree is refused without touching
  // the disk.
  if (!DriverImagePathAllowed(fileName)) return false;
  // A file that was already gone counts as success, so a repeated removal still answers true.
  return std::remove(fileName.c_str()) == 0 || errno == ENOENT;
}

#ifndef _WIN32

namespace {

class NoDriverLoader : public IDriverLoader {
 public:
  uint32_t Load(const std::string&) override { return kStatusNotImplemented; }
  uint32_t Unload(const std::string&) override { return kStatusNotImplemented; }
};

class NoDeviceChannel : public IDeviceChannel {
 public:
  TDeviceHandle Open(const std::string&, uint32_t* lastError) override {
    if (lastError) *lastError = 2;  // ERROR_FILE_NOT_FOUND
    return 0;
  }
  bool Control(TDeviceHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) override {
    if (returned) *returned = 0;
    return false;
  }
  void Close(TDeviceHandle) override {}
};

}  // namespace

IDriverLoader& SystemDriverLoader() {
  static NoDriverLoader loader;
  return loader;
}

IDeviceChannel& SystemDeviceChannel() {
  static NoDeviceChannel channel;
  return channel;
}

std::string SystemDriverName(int32_t seed) { return MachineSpecificNameFrom(kDriverNameChars, seed, 0, std::string()); }

bool DriverServiceApiBound() { return true; }

uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

#endif

}  // namespace ytk
