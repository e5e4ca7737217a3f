// The self-guard's driver front-end, the guard switches and the drivers' closing sequence.
#include "engine/drivers/qYTKDriverN.h"

#include "core/runtime/qLogSystem.h"
#include "engine/drivers/qDriverChannel.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/qAVKernel.h"

namespace ytk {

using namespace driverv1;

namespace {

constexpr int32_t kSelfGuardSeed = 2;
constexpr const char* kSelfGuardDeviceLink = "\\\\.\\YtkSGKernelDeviceLink";

}  // namespace

TYTKDriverSG::TYTKDriverSG() : TDriverService(kSelfGuardSeed, kSelfGuardDeviceLink) {}

bool TYTKDriverSG::IsUsable() const { return ServiceUsable(); }

bool TYTKDriverSG::Install() {
  if (!IsUsable()) return false;
  // A script that asks for the guard has to learn why it stays off.
  return ExtractAndRegister("YTKSG", "YTK-SG Kernel Driver", kServiceDemandStart, "$YTK2103");
}

bool TYTKDriverSG::Load() {
  if (!IsUsable()) return false;
  return LoadService();
}

bool TYTKDriverSG::Unload() { return UnloadService() == 0; }

bool TYTKDriverSG::Uninstall() { return RemoveService(); }

bool TYTKDriverSG::ProtectProcess(uint32_t pid) {
  return Send(kFnSGProtectProcess, PaddedDwordRequest(kFnSGProtectProcess, pid, kSGProcessRequestBytes, kShortReplyBytes)).Ok;
}

bool TYTKDriverSG::MarkProcess(uint32_t pid) {
  return Send(kFnSGMarkProcess, PaddedDwordRequest(kFnSGMarkProcess, pid, kSGProcessRequestBytes, kShortReplyBytes)).Ok;
}

bool TYTKDriverSG::StopGuard() { return Send(kFnSGStopGuard, DwordRequest(kFnSGStopGuard, 1, kShortReplyBytes)).Ok; }

bool TYTKDriverSG::SetTrustedRun(bool on) {
  return Send(kFnSGSetTrustedRun, DwordRequest(kFnSGSetTrustedRun, on ? 1 : 0, kShortReplyBytes)).Ok;
}

TYTKDriverSG& SelfGuard() {
  static TYTKDriverSG guard;
  return guard;
}

bool StartYTKGuard() {
  TYTKDriverSG& sg = SelfGuard();
  sg.Uninstall();
  sg.Install();
  if (!sg.Load()) {
    AddToLog("$YTK0636: " + StatusHex(sg.Status), kLogError);
    sg.Unload();
    sg.Uninstall();
    return false;
  }
  if (!sg.ProtectProcess(OwnProcessId())) {
    sg.Unload();
    sg.Uninstall();
    return false;
  }
  // Only a guard that is on patches: a patched process that reports the guard off would ignore
  // its own exit and nobody would know why.
  ProtectOwnProcess();
  return true;
}

bool StopYTKGuard() {
  TYTKDriverSG& sg = SelfGuard();
  sg.StopGuard();
  sg.Unload();
  sg.Uninstall();
  UnprotectOwnProcess();
  return true;
}

bool SetYTKGuardTrustedRun(bool on) { return SelfGuard().SetTrustedRun(on); }

bool IsYTKGuardActive() { return SelfGuard().Loaded != 0; }

bool YTKGuardMarkProcess(uint32_t pid) { return SelfGuard().MarkProcess(pid); }

void ProtectOwnProcess() {
  ProtectExitProcess();
  HookPeekMessage();
}

void CloseKernelDrivers() {
  if (TYTKDriver* driver = Ctx().Driver) {
    driver->Unload();
    driver->Uninstall();
  }
  if (IsYTKGuardActive()) {
    StopYTKGuard();
    return;
  }
  UnprotectOwnProcess();
  SelfGuard().Uninstall();
}

#ifndef _WIN32
// No process of this kind to patch natively.
void UnprotectOwnProcess() {}
void ProtectExitProcess() {}
void HookPeekMessage() {}
bool ExitProcessPatched() { return false; }
bool PeekMessageHooked() { return false; }
void SavedExitProcessBytes(uint8_t (&bytes)[5]) {
  for (uint8_t& b : bytes) b = 0;
}
#endif

}  // namespace ytk
