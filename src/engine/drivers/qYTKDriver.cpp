// The main kernel driver's front-end and its partner-edition variant.
#include "engine/drivers/qYTKDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/drivers/qDriverChannel.h"

namespace ytk {

using namespace driverv1;

// The position is the major function number, so the order must not change: entry 0 is create,
// entry 14 device control and entry 27 plug and play. An entry left out would shift the names
// after it and leave a null pointer at the end.
const std::array<const char*, kIrpMajorCount> kIrpMajorNames = {
    "IRP_MJ_CREATE",
    "IRP_MJ_CREATE_NAMED_PIPE",
    "IRP_MJ_CLOSE",
    "IRP_MJ_READ",
    "IRP_MJ_WRITE",
    "IRP_MJ_QUERY_INFORMATION",
    "IRP_MJ_SET_INFORMATION",
    "IRP_MJ_QUERY_EA",
    "IRP_MJ_SET_EA",
    "IRP_MJ_FLUSH_BUFFERS",
    "IRP_MJ_QUERY_VOLUME_INFORMATION",
    "IRP_MJ_SET_VOLUME_INFORMATION",
    "IRP_MJ_DIRECTORY_CONTROL",
    "IRP_MJ_FILE_SYSTEM_CONTROL",
    "IRP_MJ_DEVICE_CONTROL",
    "IRP_MJ_INTERNAL_DEVICE_CONTROL",
    "IRP_MJ_SHUTDOWN",
    "IRP_MJ_LOCK_CONTROL",
    "IRP_MJ_CLEANUP",
    "IRP_MJ_CREATE_MAILSLOT",
    "IRP_MJ_QUERY_SECURITY",
    "IRP_MJ_SET_SECURITY",
    "IRP_MJ_POWER",
    "IRP_MJ_SYSTEM_CONTROL",
    "IRP_MJ_DEVICE_CHANGE",
    "IRP_MJ_QUERY_QUOTA",
    "IRP_MJ_SET_QUOTA",
    "IRP_MJ_PNP",
};

namespace {

// The self-guard uses seed 2 and the boot-time cleaner seed 4; each front-end has its own so that
// their names are derived separately.
constexpr int32_t kMainDriverSeed = 1;
constexpr const char* kMainDeviceLink = "\\\\.\\YtkKernelDeviceLink";
constexpr const char* kPartnerDeviceLink = "\\\\.\\tmrq007";

}  // namespace

// The program's message box on Windows (qYTKDriverWin.cpp); nothing natively.
void PlatformDriverInfoBox(const std::string& text);
#ifndef _WIN32
void PlatformDriverInfoBox(const std::string&) {}
#endif

namespace {
// This pointer is never null: it starts with the default, and SetDriverInfoBox puts the default
// back when given null. DebugQuery relies on that and calls it unchecked.
TDriverInfoBox g_infoBox = PlatformDriverInfoBox;
}  // namespace

// Answers the box that was set before, so a caller can put it back when done.
TDriverInfoBox SetDriverInfoBox(TDriverInfoBox box) {
  TDriverInfoBox old = g_infoBox;
  g_infoBox = box ? box : PlatformDriverInfoBox;
  return old;
}

TYTKDriver::TYTKDriver() : TDriverService(kMainDriverSeed, kMainDeviceLink) {}

bool TYTKDriver::IsUsable() { return ServiceUsable(); }

bool TYTKDriver::Install() {
  if (!IsUsable()) return false;
  // No log line is passed for a missing image, so that failure shows only in the debug log and in
  // the answer.
  const bool ok = ExtractAndRegister("YTK", "YTK Kernel Driver", kServiceDemandStart);
  AddToDebugLog("InstallDriver " + ServiceName + ",\"" + DriverFile() + "\"");
  return ok;
}

bool TYTKDriver::Load() {
  if (!IsUsable()) return false;
  AddToDebugLog("LoadDriver " + ServiceName);
  return LoadService();
}

// Unlike Install and Load, this does not ask IsUsable, so a driver can still be unloaded after
// Enabled was cleared. Uninstall works the same way.
bool TYTKDriver::Unload() {
  AddToDebugLog("UnLoadDriver " + ServiceName);
  return UnloadService() == 0;
}

bool TYTKDriver::Uninstall() {
  AddToDebugLog("UnInstallDriver " + ServiceName);
  return RemoveService();
}

// Virtual so that the partner variant can move the numbers while the request methods stay shared.
uint32_t TYTKDriver::FunctionCode(uint32_t fn) { return fn; }

// Only the control code goes through FunctionCode; the request's own Function field is left as
// built. With recordStatus set, Status takes the error of the open, so a request the driver
// refused after a good open must be told from Ok.
TDriverReply TYTKDriver::Request(const TRequest& request, bool recordStatus) {
  TDriverReply reply = Send(FunctionCode(request.Function), request);
  if (recordStatus) Status = reply.OpenError;
  return reply;
}

// The answer 0 can mean an unloaded driver, a failed request or a real zero; callers that need to
// know the difference cannot get it from here.
uint32_t TYTKDriver::DwordQuery(uint32_t fn, uint32_t value, bool recordStatus) {
  if (!Loaded) return 0;
  const TDriverReply r = Request(DwordRequest(fn, value, kDwordBytes), recordStatus);
  // Only the bytes the driver returned are decoded, not the zeroed rest of the reply buffer.
  return r.Ok ? ReplyDword(ByteView(r.Out).Sub(0, r.Returned)) : 0;
}

uint32_t TYTKDriver::GetSDTAddress() { return DwordQuery(kFnGetSDTAddress, 0, false); }
uint32_t TYTKDriver::GetServiceTableAddress() { return DwordQuery(kFnGetServiceTableAddress, 0, false); }
uint32_t TYTKDriver::GetServiceCount() { return DwordQuery(kFnGetServiceCount, 0, false); }
uint32_t TYTKDriver::GetServiceEntry(uint32_t index) { return DwordQuery(kFnGetServiceEntry, index, false); }

uint32_t TYTKDriver::GetSysenterAddress() {
  // Set first because DwordQuery returns before any request when Loaded is 0, and Status then
  // still says why. Once a request is made, the result of the open overwrites it.
  Status = kDriverNotLoadedStatus;
  return DwordQuery(kFnGetSysenterAddress, 0, true);
}

bool TYTKDriver::SetServiceEntry(uint32_t index, uint32_t address) {
  if (!Loaded) return false;
  return Request(SetServiceEntryRequest(index, address), false).Ok;
}

bool TYTKDriver::SetSysenterAddress(uint32_t address) {
  if (!Loaded) return false;
  return Request(DwordRequest(kFnSetSysenterAddress, address, kShortReplyBytes), false).Ok;
}

bool TYTKDriver::DebugQuery(const std::string& text) {
  if (!Loaded) return false;
  const TDriverReply r = Request(DebugQueryRequest(LossyPageToUtf16(text)), true);
  // Without an open device there is no answer, so no box is shown.
  if (!r.Opened) return false;
  char hex[16];
  // Six is the least number of digits, not the most: 0x1A2B prints as 001A2B, and a full dword
  // takes eight, which the buffer holds with its end mark. A failed request is decoded from an
  // empty view.
  std::snprintf(hex, sizeof hex, "%.6X", ReplyDword(ByteView(r.Out).Sub(0, r.Ok ? r.Returned : 0)));
  g_infoBox(hex);
  return r.Ok;
}

// Does not check Loaded; both public readers do so before calling.
bool TYTKDriver::ReadMemory(uint32_t fn, void* dest, uint32_t address, uint32_t length) {
  const TDriverReply r = Request(KernelMemoryRequest(fn, address, length), true);
  if (!r.Ok) return false;
  // The caller's buffer holds Length bytes, whatever the driver claims to have returned.
  const uint32_t n = std::min(r.Returned, length);
  // A short answer still counts as success: with length 16 and 8 bytes returned, 8 are copied, the
  // other 8 in dest stay as they were, and the result is true. A null dest skips the copy.
  if (n > 0 && dest) std::memcpy(dest, r.Out.data(), n);
  return true;
}

bool TYTKDriver::ReadKernelMemory(void* dest, uint32_t address, uint32_t length) {
  if (!Loaded) return false;
  return ReadMemory(kFnReadKernelMemory, dest, address, length);
}

bool TYTKDriver::ReadKernelMemoryBlock(void* dest, uint32_t address, uint32_t length) {
  // The limit is checked here because ReadMemory has none of its own.
  if (!Loaded || length > kMaxReadBlockBytes) return false;
  return ReadMemory(kFnReadKernelMemoryBlock, dest, address, length);
}

bool TYTKDriver::WriteKernelMemory(const void* data, uint32_t address, uint32_t length) {
  // The value also stays when the length or a null data pointer gets the call refused below, since
  // only a sent request replaces it.
  Status = kDriverNotLoadedStatus;
  // Null data is accepted when length is 0, as there is nothing to read from it.
  if (!Loaded || length > kMaxWriteKernelBytes || (length > 0 && !data)) return false;
  return Request(WriteKernelMemoryRequest(address, ByteView(data, length)), true).Ok;
}

bool TYTKDriver::GetIDTRegister(TIDTRegister& dest) {
  if (!Loaded) return false;
  // Cleared only after the Loaded check: an unloaded driver leaves dest untouched, while a failed
  // request leaves it zeroed.
  dest = TIDTRegister{};
  const TDriverReply r = Request(DwordRequest(kFnGetIDTRegister, 0, kIDTRegisterBytes), false);
  if (!r.Ok) return false;
  dest = ReadIDTRegister(ByteView(r.Out));
  return true;
}

bool TYTKDriver::RegisterClient() {
  Status = kDriverNotLoadedStatus;
  if (!Loaded) return false;
  AddToDebugLog("Open driver link");
  // The two numbers are drawn in separate statements, which fixes their order; as function
  // arguments they could be evaluated either way round.
  const uint32_t r1 = DriverRandom(kClientRandomBound);
  const uint32_t r2 = DriverRandom(kClientRandomBound);
  const TRequest request = RegisterClientRequest(TClientKind::kMain, kFnRegisterClient, OwnProcessId(), r1, r2);
  const TDriverReply reply = Request(request, true);
  if (!reply.Opened) return false;
  AddToDebugLog("IOCTL Query");
  return reply.Ok;
}

bool TYTKDriver::GetDriverDispatchTable(const std::string& objectName, TDispatchTable& dest) {
  if (!Loaded) return false;
  const std::u16string name = LossyPageToUtf16(objectName);
  // The limit counts UTF-16 units, so it is tested on the converted name and not on objectName.
  if (name.size() > kMaxObjectNameChars) return false;
  const TDriverReply r = Request(DispatchTableRequest(name), true);
  if (!r.Ok) return false;
  // At most the 28 entries the caller has room for.
  const uint32_t n = std::min(r.Returned, kDispatchTableBytes) / 4;
  // Division by 4 drops a partial entry: 10 returned bytes give n = 2, so 8 bytes are decoded and
  // two entries copied.
  const TDispatchTable got = ReadDispatchTable(ByteView(r.Out).Sub(0, uint64_t{n} * 4));
  std::copy(got.begin(), got.begin() + n, dest.begin());
  return true;
}

// The base constructor has already derived a service and file name; both are cleared here because
// this variant installs nothing. Loaded must be 1 from the start, or every inherited request would
// be refused.
TYTKDriverLox::TYTKDriverLox() {
  Loaded = 1;
  Enabled = 1;
  FileName.clear();
  ServiceName.clear();
  DeviceLink = kPartnerDeviceLink;
}

bool TYTKDriverLox::Install() { return true; }

bool TYTKDriverLox::Load() {
  Loaded = 1;
  return true;
}

// Leaves Loaded alone, unlike the base, so requests keep working after it. The closing sequence
// calls this and Uninstall through the base pointer, and the partner's driver stays untouched.
bool TYTKDriverLox::Unload() { return true; }
bool TYTKDriverLox::Uninstall() { return true; }
// Request calls this for each request it sends, so the shift reaches all of them: function 3 goes
// out as 19.
uint32_t TYTKDriverLox::FunctionCode(uint32_t fn) { return fn + kPartnerFunctionShift; }

}  // namespace ytk
