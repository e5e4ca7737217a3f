// The kernel-mode hook search: the running kernel, read through the main driver, against the
// kernel's file relocated to its load address: the system-service table and its routines, the
// kernel's exports, every processor's interrupt gates and SYSENTER register, and, with repair,
// the registry-callback dispatcher. Written for the 32-bit kernel the driver protocol serves; a
// 64-bit kernel file ends the search before the driver is asked anything.
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

class TPEImageLoader;
class TRootkitBase;
struct TKernelSnapshot;

// Repairs of the last complete search.
extern int32_t KernelRepairCount;
// Service-table hooks of the last complete search; the scan's summary names them and asks for
// a restart with the blocking on, which is off by default, so the repairs alone would say
// nothing of hooks found.
extern int32_t KernelHookCount;

// The address pushed by the expected SYSENTER handler (68 imm32 68 76 01 00 00 E8) in the raw
// data of ".text"; 0 when absent or there is no ".text".
uint32_t FindSysenterHandler(const TPEImageLoader& image);
// The RVA of the CmpCallCallBacks pattern in the raw data of "PAGE"; 0 when absent.
uint32_t FindRegistryCallbackDispatcher(const TPEImageLoader& image);

// The live code and the file's code at Address differ: the log text of the difference, and the
// file of the module a jump leads to (empty unless the code starts with a near jump).
struct TKernelCodeVerdict {
  std::string Text;
  std::string Module;
};
// Live and File hold 20 bytes each; K names the module a jump leads to. BlankBeforeTarget: the
// export pass's form of the jump text.
TKernelCodeVerdict ClassifyKernelCode(const TKernelSnapshot& k, const uint8_t* live, const uint8_t* file,
                                      uint64_t address, bool blankBeforeTarget);

// Stage 1.2 of the rootkit search, over the thread's main driver and KernelInfo(). The base
// gives the settings "NO_SCAN_KRNL_EXP" and "IDT".
void SearchKernelHooks(bool kernelModeLock, const TRootkitBase& base);

}  // namespace ytk
