// The self-guard: the self-guard driver protects the program's process from the kernel side, and
// an in-process layer makes the program ignore requests to end or close it while the guard is on
// (ExitProcess returns at once; WM_QUIT and WM_CLOSE taken from the queue are dropped). Also the
// closing sequence of every driver, which the main window runs when it closes.
#pragma once

#include <cstdint>

#include "engine/drivers/qDriverService.h"

namespace ytk {

class TYTKDriverSG : public TDriverService {
 public:
  // Names from the machine (seed 2), device "\\.\YtkSGKernelDeviceLink".
  TYTKDriverSG();

  bool IsUsable() const;
  // Writes the image "YTKSG" and registers the demand-start service "YTK-SG Kernel Driver".
  bool Install();
  bool Load();
  bool Unload();
  bool Uninstall();

  // The requests open the device anew; none looks at Loaded or changes Status.
  bool ProtectProcess(uint32_t pid);
  bool MarkProcess(uint32_t pid);
  bool StopGuard();
  bool SetTrustedRun(bool on);
};

// The one self-guard front-end of the process. The engine set-up gives it the driver-image base
// and its folder.
TYTKDriverSG& SelfGuard();

// Switches the guard on: an old service removed, the driver installed and loaded, the own process
// handed to it, then the own process patched. A driver that does not load is logged at level 10
// ("$YTK0636: " and the status) and removed; one that refuses the process is removed silently.
// Either way nothing stays installed or patched, and the answer is false.
bool StartYTKGuard();
// Stops the driver's protection, unloads and removes it and undoes the patches. True.
bool StopYTKGuard();
bool SetYTKGuardTrustedRun(bool on);
// The guard driver is loaded.
bool IsYTKGuardActive();
bool YTKGuardMarkProcess(uint32_t pid);

// The in-process layer (Windows; nothing natively). Protecting twice patches once; undoing twice,
// or without a protection, does nothing. Once protected, the program's orderly exit and an abort
// undo the patches before the process ends.
void ProtectOwnProcess();
void UnprotectOwnProcess();
// The two halves: ExitProcess's first byte becomes a return (its 5 first bytes are kept), and
// the message loops' PeekMessageA entry leads to the filter.
void ProtectExitProcess();
void HookPeekMessage();
// Whether each patch is in place now.
bool ExitProcessPatched();
bool PeekMessageHooked();
// The five bytes of ExitProcess kept before patching (zeros before the first patch).
void SavedExitProcessBytes(uint8_t (&bytes)[5]);

// The main window's closing sequence: the thread's main driver unloaded and uninstalled, then the
// self-guard switched off (stopped, unloaded, uninstalled, unpatched) when it is on, else its
// patches undone and any service and file of it removed.
void CloseKernelDrivers();

}  // namespace ytk
