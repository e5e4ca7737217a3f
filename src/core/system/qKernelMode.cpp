// Parsing of the system module list in both layouts, and system-service numbers from ntdll stubs.
#include "core/system/qKernelMode.h"

#include "core/pe/qPELoader.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

struct Layout {
  uint64_t firstEntry, entrySize, base, baseBytes, size, loadCount, path;
};
// RTL_PROCESS_MODULES: a 32-bit count, then the entries (pointer-aligned).
constexpr Layout kLayout32 = {4, 284, 8, 4, 12, 24, 28};
constexpr Layout kLayout64 = {8, 296, 16, 8, 24, 36, 40};
constexpr uint64_t kPathBytes = 256;
// Room for far more modules than any system loads; a larger count is a damaged buffer.
constexpr uint32_t kMaxKernelModules = 100000;
// Service numbers stay far below this (they index the service tables).
constexpr uint32_t kMaxSyscallNumber = 65536;
constexpr uint64_t kMinStubBytes = 10;

}  // namespace

bool ParseSystemModuleBuffer(ByteView buffer, TModuleBufferLayout layout,
                             std::vector<TKernelModule>& out) {
  const Layout& l = layout == TModuleBufferLayout::k64 ? kLayout64 : kLayout32;
  uint32_t n = 0;
  if (!buffer.U32(0, &n) || n > kMaxKernelModules) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t e = l.firstEntry + l.entrySize * i;
    if (!buffer.Need(e, l.entrySize)) return false;
    TKernelModule m;
    if (l.baseBytes == 8) {
      buffer.U64(e + l.base, &m.ImageBase);
    } else {
      uint32_t b = 0;
      buffer.U32(e + l.base, &b);
      m.ImageBase = b;
    }
    buffer.U32(e + l.size, &m.ImageSize);
    buffer.U16(e + l.loadCount, &m.LoadCount);
    std::string path = buffer.Str(e + l.path, kPathBytes);
    m.FileName = Trim(path.substr(0, path.find('\0')));
    out.push_back(std::move(m));
  }
  return true;
}

std::string KernelModuleByAddress(const std::vector<TKernelModule>& list, uint64_t address) {
  for (const TKernelModule& m : list) {
    // Strict at both ends, as the callers have always had it.
    if (m.ImageBase < address && address - m.ImageBase < m.ImageSize) return m.FileName;
  }
  return std::string();
}

bool FindKernelModuleIn(const std::vector<TKernelModule>& list, const std::string& name,
                        uint64_t* base, uint32_t* size) {
  *base = 0;
  *size = 0;
  const std::string wanted = AnsiLowerCase(Trim(name));
  for (const TKernelModule& m : list) {
    if (ContainsStr(AnsiLowerCase(Trim(m.FileName)), wanted)) {
      *base = m.ImageBase;
      *size = m.ImageSize;
      return true;
    }
  }
  return false;
}

bool BuildSyscallList(const TPEImageLoader& ntdll, TSyscallList& list) {
  list.clear();
  TExportList exports;
  if (!ntdll.GetExportList(exports)) return false;
  const ByteView image = ntdll.Image();
  for (const TExportItem& e : exports) {
    if (!StartsText("zw", e.Name) || !e.Forwarder.empty()) continue;
    const uint64_t off = ntdll.RvaToOffset(e.Rva);
    const uint8_t* p = off ? image.Need(off, kMinStubBytes) : nullptr;
    if (!p) continue;
    // mov r10, rcx; mov eax, imm32 on x64; mov eax, imm32 on x86.
    uint64_t at = 0;
    if (ntdll.Is64()) {
      if (!(p[0] == 0x4C && p[1] == 0x8B && p[2] == 0xD1 && p[3] == 0xB8)) continue;
      at = off + 4;
    } else {
      if (p[0] != 0xB8) continue;
      at = off + 1;
    }
    uint32_t number = 0;
    image.U32(at, &number);
    if (number >= kMaxSyscallNumber) continue;
    bool taken = false;
    for (const TSyscallEntry& s : list) taken |= s.Number == number;
    if (!taken) list.push_back({e.Name, number});
  }
  return true;
}

std::string GetSyscallName(const TSyscallList& list, uint32_t number, bool replacePrefix) {
  for (const TSyscallEntry& s : list) {
    if (s.Number != number) continue;
    if (replacePrefix && StartsText("zw", s.Name)) return "Nt" + s.Name.substr(2);
    return s.Name;
  }
  return std::string();
}

}  // namespace ytk
