// The running system's module list (NtQuerySystemInformation class 11) and its ntdll's services.
#include <windows.h>

#include <vector>

#include "core/runtime/qBinding.h"
#include "core/system/qKernelMode.h"
#include "core/runtime/qLogSystem.h"
#include "core/pe/qPELoader.h"
#include "core/files/qFileNames.h"

namespace ytk {

namespace {

// Takes a snapshot of the loaded kernel modules and answers questions about it. QuerySystemModules
// fetches the raw buffer and has it parsed; the kernel and module lookups run it anew on each
// call, so two calls may see different lists. A failed query shows as an empty string, 0 or false.
// GetSyscallList does not use the query: it reads service numbers from the ntdll.dll in the system
// folder.
constexpr ULONG kSystemModuleInformation = 11;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kFirstBufferBytes = 200000;
// The list of a real system is a few hundred KiB at most; stop doubling well beyond that.
constexpr ULONG kMaxBufferBytes = 64u << 20;

using NtQuerySystemInformationFn = LONG(NTAPI*)(ULONG infoClass, PVOID info, ULONG length, PULONG returned);

}  // namespace

bool QuerySystemModules(std::vector<TKernelModule>& out) {
  out.clear();
  auto query = BindProc<NtQuerySystemInformationFn>(GetModuleHandleA("ntdll.dll"), "ZwQuerySystemInformation");
  if (!query) return false;
  // Fixed buffers lose the tail of a long list, so the buffer grows while the system asks for more.
  std::vector<uint8_t> buf;
  ULONG size = kFirstBufferBytes;
  for (;;) {
    buf.assign(size, 0);
    ULONG returned = 0;
    const LONG status = query(kSystemModuleInformation, buf.data(), size, &returned);
    if (status == kStatusInfoLengthMismatch && size < kMaxBufferBytes) {
      // A reported need of 250000 bytes gives 254096, which leaves some room for modules loaded
      // between the calls; without a usable figure 200000 becomes 400000. Once size reaches
      // kMaxBufferBytes, a mismatch falls through to the failure test below.
      size = returned > size && returned < kMaxBufferBytes ? returned + 4096 : size * 2;
      continue;
    }
    if (status < 0) return false;
    break;
  }
  // When this fails, out may hold the entries parsed before the damage, so callers must test the
  // result first.
  if (!ParseSystemModuleBuffer(ByteView(buf.data(), buf.size()), TModuleBufferLayout::k64, out))
    return false;
  bool allZero = !out.empty();
  for (const TKernelModule& m : out) allZero &= m.ImageBase == 0;
  if (allZero) AddToDebugLog("Kernel module list: every image base is 0 (no rights to see them)");
  return true;
}

// The first entry of the list is taken to be the kernel itself.
std::string GetKernelFileName() {
  std::vector<TKernelModule> list;
  return QuerySystemModules(list) && !list.empty() ? list[0].FileName : std::string();
}

uint64_t GetKernelBase() {
  std::vector<TKernelModule> list;
  return QuerySystemModules(list) && !list.empty() ? list[0].ImageBase : 0;
}

uint32_t GetKernelImageSize() {
  std::vector<TKernelModule> list;
  return QuerySystemModules(list) && !list.empty() ? list[0].ImageSize : 0;
}

std::string GetKernelModuleByAddress(uint64_t address) {
  std::vector<TKernelModule> list;
  return QuerySystemModules(list) ? KernelModuleByAddress(list, address) : std::string();
}

bool FindKernelModule(const std::string& name, uint64_t* base, uint32_t* size) {
  std::vector<TKernelModule> list;
  *base = 0;
  *size = 0;
  return QuerySystemModules(list) && FindKernelModuleIn(list, name, base, size);
}

bool GetKernelModuleList(std::vector<TKernelModule>& list) {
  // A separate vector, because QuerySystemModules clears its argument and the caller's entries
  // must survive.
  std::vector<TKernelModule> found;
  if (!QuerySystemModules(found)) return false;
  list.insert(list.end(), found.begin(), found.end());
  return true;
}

bool GetSyscallList(TSyscallList& list) {
  list.clear();
  TPEImageLoader ntdll;
  if (!ntdll.LoadFromFile(GetSystemFolder() + "ntdll.dll")) return false;
  return BuildSyscallList(ntdll, list);
}

}  // namespace ytk
