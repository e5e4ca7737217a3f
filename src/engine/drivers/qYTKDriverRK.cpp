// The rootkit-detection driver's front-end and the install and removal functions.
#include "engine/drivers/qYTKDriverRK.h"

#include "core/runtime/qBinding.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/bases/qKMBase.h"
#include "engine/drivers/qDriverChannel.h"
#include "engine/qAVKernel.h"

namespace ytk {

using namespace driverv1;

namespace {

// Carries the rootkit-detection driver from installation through loading and registration to its
// removal, and reads its tables in between. The class sends every question as a prepared request,
// and the reply's Ok flag decides whether the answer is used. The two free functions at the end
// run these steps in order on the front-end held by Ctx() and report how far they got as a number.
// Registration depends on IsDriverReady, which also refreshes DeviceLink when there is a base.
constexpr int32_t kRootkitDriverSeed = 3;
constexpr const char* kRootkitDeviceLink = "\\\\.\\YtkRMDeviceLink";
constexpr const char* kRootkitDriverKey = "YTKRK";

}  // namespace

TYTKDriverRK::TYTKDriverRK() : TDriverService(kRootkitDriverSeed, kRootkitDeviceLink) {}

bool TYTKDriverRK::IsUsable() const { return ServiceUsable(); }

bool TYTKDriverRK::InstallDriver() {
  if (!IsUsable()) return false;
  // The service is registered first, because the group and tag go into its own key under the
  // services path. If that key does not open, the placing is skipped and the install still counts
  // as done.
  if (!ExtractAndRegister(kRootkitDriverKey, "YTK-RK Kernel Driver", kServiceSystemStart)) return false;
  const std::string group = SecondServiceGroup();
  TRegistry reg;
  reg.SetRootKey(kHkeyLocalMachine);
  if (reg.OpenKey(kServicesKeyPath + ServiceName, false)) {
    try {
      WriteGroupAndTag(reg, group);
    } catch (const ERegistryException& e) {
      // The driver then starts in no group of its own, later than it should, but it starts.
      AddToDebugLog("Group and tag of " + ServiceName + ": " + e.what());
    }
  }
  return true;
}

bool TYTKDriverRK::LoadDriver() {
  if (!IsUsable()) return false;
  return LoadService();
}

// UnloadService answers 0 for success, so the comparison turns its code into a plain true.
bool TYTKDriverRK::UnloadDriver() { return UnloadService() == 0; }

bool TYTKDriverRK::UninstallDriver() { return RemoveService(); }

bool TYTKDriverRK::IsDriverReady() {
  if (KMBase) KMBase->GetDeviceLink(kRootkitDriverKey, DeviceLink);
  uint32_t error = 0;
  IDeviceChannel& channel = DeviceChannel();
  const TDeviceHandle device = channel.Open(DeviceLink, &error);
  if (!device) return false;
  channel.Close(device);
  return true;
}

bool TYTKDriverRK::GetProcessTable(std::string& dest) {
  // Dest is written only after a good reply, so a failed request leaves the caller's earlier table
  // as it was.
  const TDriverReply r = Request(DwordRequest(kFnRKGetProcessTable, 0, kProcessTableBytes));
  if (!r.Ok) return false;
  dest = r.Out;
  return true;
}

uint32_t TYTKDriverRK::GetProcessId(uint32_t index) {
  const TDriverReply r = Request(DwordRequest(kFnRKGetProcessId, index, kDwordBytes));
  return r.Ok ? ReplyDword(ByteView(r.Out)) : 0;
}

std::string TYTKDriverRK::GetProcessName(uint32_t index) {
  const TDriverReply r = Request(DwordRequest(kFnRKGetProcessName, index, kProcessNameReplyBytes));
  return r.Ok ? Trim(ReadProcessName(ByteView(r.Out))) : std::string();
}

std::string TYTKDriverRK::PathOf(uint32_t function, uint32_t value) {
  const TDriverReply r = Request(DwordRequest(function, value, kPathReplyBytes));
  // The image path exactly, blanks included: the process is checked and named by it.
  return r.Ok ? NameFromUtf16(ReadPath(ByteView(r.Out))) : std::string();
}

std::string TYTKDriverRK::GetProcessPath(uint32_t index) { return PathOf(kFnRKGetProcessPath, index); }
std::string TYTKDriverRK::GetModulePath(uint32_t base) { return PathOf(kFnRKGetModulePath, base); }

// GetProcessId gives 0 on failure, so an expected 0 is refused first; otherwise a failed query
// would match it. With 1234 expected and 0 or 1300 found, no kill request is sent.
bool TYTKDriverRK::KillProcess(uint32_t index, uint32_t expectedPid) {
  // The request names a table slot, not a process: the slot must still hold the one meant.
  if (expectedPid == 0 || GetProcessId(index) != expectedPid) return false;
  return Request(DwordRequest(kFnRKKillProcess, index, 0)).Ok;
}

bool TYTKDriverRK::GetModuleTable(std::string& dest) {
  const TDriverReply r = Request(DwordRequest(kFnRKGetModuleTable, 0, kModuleTableBytes));
  if (!r.Ok) return false;
  dest = r.Out;
  return true;
}

bool TYTKDriverRK::RegisterClient() {
  if (!IsDriverReady()) return false;
  // Separate statements fix the order of the two draws; as arguments of one call they could be
  // evaluated in either order.
  const uint32_t r1 = DriverRandom(kClientRandomBound);
  const uint32_t r2 = DriverRandom(kClientRandomBound);
  return Request(RegisterClientRequest(TClientKind::kRootkit, kFnRKRegisterClient, OwnProcessId(), r1, r2)).Ok;
}

bool TYTKDriverRK::StopDriver() { return Request(DwordRequest(kFnRKStopDriver, 1, kShortReplyBytes)).Ok; }

int32_t InstallPMDriver() {
  TYTKDriverRK* rk = Ctx().DriverRK;
  if (!rk || !rk->InstallDriver()) return 1;
  if (!rk->LoadDriver()) {
    rk->LogUnavailableOnce();
    return 2;
  }
  return rk->RegisterClient() ? 0 : 3;
}

int32_t RemovePMDriver(bool withUnload) {
  TYTKDriverRK* rk = Ctx().DriverRK;
  if (!rk) return 0;
  if (!withUnload) {
    rk->UninstallDriver();
    return 7;
  }
  // Registration fails at once when the device does not open, so a driver that is not running
  // gives 1 here and its service and file stay.
  if (!rk->RegisterClient()) return 1;
  if (!rk->StopDriver()) return 2;
  if (!rk->UnloadDriver()) return rk->UninstallDriver() ? 7 : 3;
  return rk->UninstallDriver() ? 0 : 4;
}

}  // namespace ytk
