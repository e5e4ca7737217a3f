// The driver front-ends' shared service, load and request steps.
#include "engine/drivers/qDriverService.h"

#include <algorithm>

#include "core/runtime/qBinding.h"
#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/bases/qKMBase.h"
#include "engine/drivers/qDriverChannel.h"

namespace ytk {

namespace {

// The path is relative to HKEY_LOCAL_MACHINE, which SecondServiceGroup sets as the root before it
// opens the key.
constexpr const char* kServiceGroupOrderKey = "SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder";
// The list of the load-order groups is some hundred names; a longer value is not a list.
constexpr int32_t kMaxGroupListBytes = 65536;

}  // namespace

TDriverService::TDriverService(int32_t seed, std::string deviceLink)
    : DeviceLink(std::move(deviceLink)) {
  // DriverName derives the name from the seed, and the file name follows from it, so the service
  // and its image always start out as a matching pair.
  ServiceName = DriverName(seed);
  FileName = ServiceName + ".sys";
  // The binding is asked for once, here. ServiceUsable later reads the stored flag and does not
  // ask again.
  ServiceApiBound = DriverServiceApiBound() ? 1 : 0;
}

bool TDriverService::ServiceUsable() const { return IsWindowsNT() && Enabled && ServiceApiBound; }

bool TDriverService::ExtractAndRegister(const char* key, const char* displayName, uint32_t startType,
                                        const char* noImageLine) {
  // KMBase may be null, so this test must come before the call through it.
  if (!KMBase) {
    AddToDebugLog(std::string("No driver-image base for ") + key + ": no service registered");
    if (noImageLine) AddToLog(noImageLine, kLogError);
    return false;
  }
  // DeviceLink is passed along because the base may replace it with its own link. Send opens
  // whatever the member holds afterwards.
  if (!KMBase->ExtractDriver(key, DriverFile(), DeviceLink)) {
    AddToDebugLog(std::string("Driver image ") + key + " not written: no service registered");
    if (noImageLine) AddToLog(noImageLine, kLogError);
    return false;
  }
  try {
    Status = static_cast<uint32_t>(RegisterDriverService(DriverFile(), ServiceName, displayName, startType));
  } catch (const ERegistryException& e) {
    // A half-written key must not point the system at the file.
    AddToDebugLog(std::string("RegisterDriverService ") + ServiceName + ": " + e.what());
    // The deletion's own result is dropped. Status is set to 1 after it, so the attempt counts as
    // failed and the image file goes too.
    DeleteDriverService(ServiceName);
    Status = 1;
  }
  // File and key stand or fall together: any non-zero Status removes the image, while 0 leaves it
  // for the service to start from.
  if (Status != 0) DeleteDriverFile(DriverFile());
  return Status == 0;
}

bool TDriverService::LoadService() {
  Status = DriverLoader().Load(ServiceName);
  // DriverRuns judges the status, so callers should test the answer or Loaded instead of comparing
  // Status with 0.
  Loaded = DriverRuns(Status) ? 1 : 0;
  return Loaded != 0;
}

uint32_t TDriverService::UnloadService() {
  const uint32_t r = DriverLoader().Unload(ServiceName);
  // From here on, requests that check Loaded are refused without opening the device. Status keeps
  // its earlier value, since the loader's answer is only returned.
  Loaded = 0;
  return r;
}

bool TDriverService::RemoveService() {
  Status = static_cast<uint32_t>(DeleteDriverService(ServiceName));
  // The file is removed whatever the key's deletion answered, but only that deletion decides the
  // result.
  DeleteDriverFile(DriverFile());
  return Status == 0;
}

void TDriverService::LogUnavailableOnce() {
  // The flag belongs to the object, so each front-end can log its own line once.
  if (unavailableLogged_) return;
  unavailableLogged_ = true;
  AddToLog("$YTK0657 [" + StatusHex(Status) + "]", kLogError);
}

TDriverReply TDriverService::Send(uint32_t function, const driverv1::TRequest& request) const {
  TDriverReply reply;
  IDeviceChannel& channel = DeviceChannel();
  const TDeviceHandle device = channel.Open(DeviceLink, &reply.OpenError);
  // A failed open leaves Ok false, Returned 0 and Out empty. OpenError has the reason.
  if (!device) return reply;
  reply.Opened = true;
  reply.Out.assign(request.OutSize, '\0');
  uint32_t returned = 0;
  // The control code comes from the function argument, not from request.Function, because the
  // partner variant shifts the number.
  reply.Ok = channel.Control(device, driverv1::RequestCode(function), request.In.data(),
                             static_cast<uint32_t>(request.In.size()), reply.Out.data(), request.OutSize, &returned);
  channel.Close(device);
  // A driver cannot return more than the buffer it was given; a channel that claims so is cut.
  reply.Returned = reply.Ok ? std::min(returned, request.OutSize) : 0;
  return reply;
}

std::string StatusHex(uint32_t status) { return HexText(status, 8); }

std::string SecondServiceGroup() {
  try {
    TRegistry reg;
    reg.SetRootKey(kHkeyLocalMachine);
    if (!reg.OpenKeyReadOnly(kServiceGroupOrderKey)) return std::string();
    const int32_t size = reg.GetDataSize("List");
    if (size <= 0 || size > kMaxGroupListBytes) return std::string();
    // A multi-string through the ANSI calls: one zero byte after each name.
    const std::vector<std::string> names = SplitText(reg.ReadMultiString("List"), std::string(1, '\0'));
    // The first name is passed over: a list of A, B and C gives B.
    return names.size() >= 2 ? Trim(names[1]) : std::string();
  } catch (const ERegistryException&) {
    // A failed read is not an error for the caller. WriteGroupAndTag takes the empty name and
    // writes the tag without a group.
    return std::string();
  }
}

void WriteGroupAndTag(TRegistry& serviceKey, const std::string& group) {
  if (!group.empty()) serviceKey.WriteString("Group", group);
  serviceKey.WriteInteger("Tag", 1);
}

}  // namespace ytk
