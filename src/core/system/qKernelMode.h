// Kernel and kernel-module facts from the system module list, and the system-service numbers
// read from the stubs of the system's ntdll.dll on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

class TPEImageLoader;

struct TKernelModule {
  uint64_t ImageBase = 0;
  uint32_t ImageSize = 0;
  std::string FileName;  // full path in kernel form, trimmed
  uint16_t LoadCount = 0;
};

// Layout of the system module information buffer: the one a 64-bit process gets, or the 32-bit
// one (284-byte entries) of 32-bit Windows.
enum class TModuleBufferLayout { k32, k64 };

// The entries of a system module information buffer (class 11). False when the buffer is too
// short for its header or for the number of entries it states; entries read stay in `out`.
bool ParseSystemModuleBuffer(ByteView buffer, TModuleBufferLayout layout,
                             std::vector<TKernelModule>& out);
// Path of the first module with base < address < base + size (both strict); empty when none.
std::string KernelModuleByAddress(const std::vector<TKernelModule>& list, uint64_t address);
// The first module whose trimmed, lower-cased path contains the trimmed, lower-cased name.
bool FindKernelModuleIn(const std::vector<TKernelModule>& list, const std::string& name,
                        uint64_t* base, uint32_t* size);

struct TSyscallEntry {
  std::string Name;  // the export name as spelled there ("ZwCreateFile")
  uint32_t Number = 0;
};
using TSyscallList = std::vector<TSyscallEntry>;

// Service numbers of the "Zw" exports of an ntdll image, read from their stubs
// (x64: 4C 8B D1 B8 imm32; x86: B8 imm32). Stubs of another shape are skipped, as guessing a
// number would name services wrongly; a number already taken is skipped too.
bool BuildSyscallList(const TPEImageLoader& ntdll, TSyscallList& list);
// The name stored for a number; "Zw" becomes "Nt" with replacePrefix. Empty when none.
std::string GetSyscallName(const TSyscallList& list, uint32_t number, bool replacePrefix);

#ifdef _WIN32
// Over NtQuerySystemInformation class 11 of the running system (buffer grown as the system asks).
bool QuerySystemModules(std::vector<TKernelModule>& out);
std::string GetKernelFileName();
uint64_t GetKernelBase();
uint32_t GetKernelImageSize();
std::string GetKernelModuleByAddress(uint64_t address);
bool FindKernelModule(const std::string& name, uint64_t* base, uint32_t* size);
// Appends one entry per module; true when the query succeeded.
bool GetKernelModuleList(std::vector<TKernelModule>& list);
// From the system folder's ntdll.dll; false when it cannot be loaded.
bool GetSyscallList(TSyscallList& list);
#endif

}  // namespace ytk
