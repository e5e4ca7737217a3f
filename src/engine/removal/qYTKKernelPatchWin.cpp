// Patching the program's own code: jumps, import slots, and the memory write that a hook on the
// loaded ntdll.dll cannot stop.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstring>

#include "core/pe/qPELoader.h"
#include "core/system/qProcessHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/removal/qYTKKernelPatch.h"
#include "engine/unpack/DLLUnit.h"

namespace ytk {

namespace {

// The longest system call stub; the export must have this much image behind it.
constexpr uint64_t kMaxStubBytes = 64;
// Headers of a loaded module lie in its first page.
constexpr uint64_t kHeaderBytes = 4096;

using ZwWriteVirtualMemoryFn = LONG(NTAPI*)(HANDLE process, PVOID address, const void* buffer, SIZE_T size,
                                            SIZE_T* written);

// Executable memory that holds a copy of ntdll.dll as it lies on disk, relocated to itself.
class TPrivateNtdll {
 public:
  ~TPrivateNtdll() {
    if (mem_) VirtualFree(mem_, 0, MEM_RELEASE);
  }
  // The copy's entry of Name, or null when ntdll.dll cannot be read, lacks the export, or the
  // export's code does not lie in an executable section.
  void* Load(const char* name) {
    TPEImageLoader pe;
    if (!pe.LoadFromFile(GetSystemFolder() + "ntdll.dll") || !pe.Is64() || !pe.CheckImage()) return nullptr;
    TExportList exports;
    if (!pe.GetExportList(exports)) return nullptr;
    uint32_t rva = 0;
    for (const TExportItem& e : exports)
      if (e.Name == name && e.Forwarder.empty()) rva = e.Rva;
    const int section = rva ? pe.FindSectionByRva(rva) : -1;
    if (section < 0 || !(pe.Sections()[section].Characteristics & kPESectionExecute)) return nullptr;
    const uint64_t offset = pe.RvaToOffset(rva);
    const uint64_t size = pe.Image().size();
    if (offset == 0 || !InBounds(size, offset, kMaxStubBytes)) return nullptr;
    mem_ = VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!mem_) return nullptr;
    pe.Relocate(reinterpret_cast<uintptr_t>(mem_));
    std::memcpy(mem_, pe.Image().data(), static_cast<size_t>(size));
    DWORD old = 0;
    // Never writable and executable at once: the copy is sealed before it runs.
    if (!VirtualProtect(mem_, static_cast<SIZE_T>(size), PAGE_EXECUTE_READ, &old)) return nullptr;
    FlushInstructionCache(GetCurrentProcess(), mem_, static_cast<SIZE_T>(size));
    return static_cast<uint8_t*>(mem_) + offset;
  }

 private:
  void* mem_ = nullptr;
};

}  // namespace

bool WriteJump(void* address, const void* target) {
  if (!address || !target) return false;
  const std::string bytes = JumpPatchBytes(reinterpret_cast<uintptr_t>(address), reinterpret_cast<uintptr_t>(target));
  SIZE_T written = 0;
  const bool ok = WriteProcessMemory(GetCurrentProcess(), address, bytes.data(), bytes.size(), &written) &&
                  written == bytes.size();
  FlushInstructionCache(GetCurrentProcess(), address, bytes.size());
  return ok;
}

bool HookProofWriteMemory(void* process, void* address, const void* buffer, size_t* bytesWritten, size_t size) {
  SIZE_T written = 0;
  bool ok = WriteProcessMemory(process, address, buffer, size, &written) != 0;
  if (!ok) {
    TPrivateNtdll ntdll;
    if (auto write = reinterpret_cast<ZwWriteVirtualMemoryFn>(ntdll.Load("ZwWriteVirtualMemory"))) {
      written = 0;
      ok = write(process, address, buffer, size, &written) == 0;
    }
  }
  if (ok) FlushInstructionCache(process, address, size);
  if (bytesWritten) *bytesWritten = ok ? written : 0;
  return ok;
}

void** FindImportSlot(void* module, const std::string& dll, const std::string& function) {
  MODULEINFO info{};
  if (!module || !GetModuleInformation(GetCurrentProcess(), static_cast<HMODULE>(module), &info, sizeof info))
    return nullptr;
  const ByteView image(module, info.SizeOfImage);
  TPEImageLoader headers;
  if (!headers.LoadFromMemory(module, std::min<uint64_t>(kHeaderBytes, image.size())) || !headers.Is64())
    return nullptr;
  std::vector<dllunit::TImportLibrary> libs;
  const TPEDataDir dir{headers.DirectoryRva(kPEDirImport), headers.DirectorySize(kPEDirImport)};
  if (dir.Rva == 0 || !dllunit::ReadImports(image, dir, &libs, nullptr)) return nullptr;
  for (const dllunit::TImportLibrary& lib : libs) {
    if (!SameText(Trim(lib.Name), Trim(dll))) continue;
    for (const dllunit::TImportThunk& t : lib.Thunks)
      if (!t.ByOrdinal && SameText(t.Name, Trim(function)))
        return reinterpret_cast<void**>(static_cast<uint8_t*>(module) + t.IatRva);
  }
  return nullptr;
}

bool WriteImportSlot(void** slot, const void* target, void** previous) {
  if (!slot) return false;
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old)) return false;
  // One aligned store: a thread calling through the slot sees the old target or the new one.
  void* was = InterlockedExchangePointer(slot, const_cast<void*>(target));
  VirtualProtect(slot, sizeof(void*), old, &old);
  if (previous) *previous = was;
  return true;
}

}  // namespace ytk
