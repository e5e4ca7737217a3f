#include "engine/unpack/DLLUnit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/security/SHA1.h"
#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
// Generated at build time from the RAR library the build made (YTK_UNRAR_LIB_SHA1).
#include "UnrarLibDigest.h"

namespace ytk::dllunit {

namespace {

// ---- PE layout (offsets from the structure's start) ----
// The mapped headers stay within the first 64 KiB, as the system's linkers place them.
constexpr uint32_t kMaxLfaNew = 0x10000;

constexpr uint64_t kImportDescriptorBytes = 20;
constexpr uint64_t kImpOriginalFirstThunk = 0;
constexpr uint64_t kImpName = 12;
constexpr uint64_t kImpFirstThunk = 16;
constexpr uint64_t kOrdinalFlag = 1ull << 63;

constexpr uint64_t kExportDirBytes = 40;
constexpr uint64_t kExpFunctionCount = 20;
constexpr uint64_t kExpNameCount = 24;
constexpr uint64_t kExpFunctions = 28;
constexpr uint64_t kExpNames = 32;
constexpr uint64_t kExpOrdinals = 36;

constexpr uint64_t kTlsDirBytes = 40;
constexpr uint64_t kTlsCallbacks = 24;
constexpr uint64_t kRuntimeFunctionBytes = 12;

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The core's PE reader explains itself in English: that detail goes to the debug log, the
// log line gets the key.
bool Refined(std::string* why, const std::string& key) {
  if (why) AddToDebugLog("code library: " + *why);
  return Fail(why, key);
}

std::string Hex(uint64_t v) { return "0x" + HexText(v); }

// A zero-terminated name inside the image, at most kMaxImportNameChars.
bool ReadName(ByteView image, uint64_t rva, std::string* out) {
  ByteView rest = image.From(rva);
  const uint64_t limit = std::min<uint64_t>(rest.size(), kMaxImportNameChars + 1);
  const uint8_t* p = rest.data();
  for (uint64_t i = 0; i < limit; ++i) {
    if (p[i] == 0) {
      out->assign(reinterpret_cast<const char*>(p), static_cast<size_t>(i));
      return i > 0;
    }
  }
  return false;
}

const TPESection* SectionOf(const TImageLayout& l, uint64_t rva) {
  const int i = FindPESectionByRva(l.Sections, rva, TPEExtent::kMapped);
  return i < 0 ? nullptr : &l.Sections[static_cast<size_t>(i)];
}

std::mutex gTrustMutex;
std::optional<std::vector<std::string>> gTrusted;  // none set: the built-in default
}  // namespace

// ---- Digests ----

std::string CodeLibDigest(ByteView image) {
  TSHA1Context c;
  SHA1Init(c);
  SHA1Update(c, image.data(), static_cast<size_t>(image.size()));
  TSHA1Digest d;
  SHA1Final(c, d);
  return SHA1DigestToHex(d);
}

std::string BuiltCodeLibDigest() { return YTK_UNRAR_LIB_SHA1; }

void SetTrustedCodeLibDigests(std::vector<std::string> digests) {
  std::lock_guard<std::mutex> lock(gTrustMutex);
  gTrusted = std::move(digests);
}

std::vector<std::string> TrustedCodeLibDigests() {
  std::lock_guard<std::mutex> lock(gTrustMutex);
  if (gTrusted) return *gTrusted;
  std::string built = BuiltCodeLibDigest();
  return built.empty() ? std::vector<std::string>{} : std::vector<std::string>{built};
}

bool IsTrustedCodeLib(ByteView image) {
  if (image.empty()) return false;
  std::string d = CodeLibDigest(image);
  for (const std::string& t : TrustedCodeLibDigests())
    if (!t.empty() && SameText(Trim(t), d)) return true;
  return false;
}

// ---- Layout ----

bool ParseImageLayout(ByteView file, TImageLayout* layout, std::string* why) {
  *layout = TImageLayout();
  TImageLayout& l = *layout;
  TPEHeaders& h = l;
  if (file.Str(0, 2) != "MZ") return Fail(why, "$YTK4140");
  if (!ReadPEHeaders(file, &h, why)) return Refined(why, "$YTK4141");
  if (l.LfaNew > kMaxLfaNew) return Fail(why, "$YTK4142");
  if (!l.Is64) return Fail(why, "$YTK4143");
  if (l.Machine != kPEMachineAmd64) return Fail(why, "$YTK4144");
  if (!(l.Characteristics & kPEFileDll)) return Fail(why, "$YTK4145");
  // The section table follows the optional header the file declares; one shorter than the
  // fixed part would overlap the directories read from it.
  if (l.SizeOfOptionalHeader < kPEOptionalHeaderBytes64) return Fail(why, "$YTK4146");
  if (l.SizeOfImage == 0 || l.SizeOfImage > kMaxCodeLibImageBytes) return Fail(why, "$YTK4147 " + Hex(l.SizeOfImage));
  if (l.SizeOfHeaders == 0 || l.SizeOfHeaders > l.SizeOfImage || l.SizeOfHeaders > file.size())
    return Fail(why, "$YTK4148 " + Hex(l.SizeOfHeaders));
  // Page protection is set per section, so sections must not share pages.
  if (l.SectionAlignment < kPageBytes || l.SectionAlignment % kPageBytes != 0)
    return Fail(why, "$YTK4149 " + Hex(l.SectionAlignment));
  for (int d : {kPEDirExport, kPEDirImport, kPEDirException, kPEDirBaseReloc, kPEDirTls}) {
    if ((l.Dirs[d].Rva || l.Dirs[d].Size) && !InBounds(l.SizeOfImage, l.Dirs[d].Rva, l.Dirs[d].Size))
      return Fail(why, "$YTK4150 " + std::to_string(d));
  }
  if (l.NumberOfSections == 0) return Fail(why, "$YTK4151");
  if (!ReadPESections(file, h, kMaxImageSections, &l.Sections, why)) return Refined(why, "$YTK4152");
  uint64_t nextFree = l.SizeOfHeaders;
  for (size_t i = 0; i < l.Sections.size(); ++i) {
    const TPESection& s = l.Sections[i];
    const std::string at = std::to_string(i + 1);
    if (s.VirtualAddress % l.SectionAlignment != 0 || s.VirtualAddress < nextFree)
      return Fail(why, "$YTK4153 " + at);
    if (!InBounds(l.SizeOfImage, s.VirtualAddress, s.SpanBytes())) return Fail(why, "$YTK4154 " + at);
    if (s.CopyBytes() && !InBounds(file.size(), s.PointerToRawData, s.CopyBytes()))
      return Fail(why, "$YTK4155 " + at);
    nextFree = static_cast<uint64_t>(s.VirtualAddress) + s.SpanBytes();
  }
  if (l.EntryPoint) {
    const TPESection* s = SectionOf(l, l.EntryPoint);
    if (!s || !(s->Characteristics & kPESectionExecute)) return Fail(why, "$YTK4156");
  }
  return true;
}

void CopyImageSections(ByteView file, const TImageLayout& layout, uint8_t* image) {
  std::memcpy(image, file.data(), layout.SizeOfHeaders);
  for (const TPESection& s : layout.Sections) {
    if (s.CopyBytes()) std::memcpy(image + s.VirtualAddress, file.data() + s.PointerToRawData, s.CopyBytes());
  }
}

// ---- Relocations ----

bool ApplyRelocations(uint8_t* image, uint64_t size, TPEDataDir dir, uint64_t delta, std::string* why) {
  ByteView relocs = ByteView(image, size).Sub(dir.Rva, dir.Size);
  if (relocs.size() != dir.Size) return Fail(why, "$YTK4157");
  bool refused = false;  // by the visit, which names its own reason
  auto refuse = [&](const std::string& text) {
    refused = true;
    return Fail(why, text);
  };
  const bool walked = WalkPERelocations(
      relocs,
      [&](uint32_t page, uint16_t type, uint16_t offset) {
        if (type == kPERelocAbsolute) return true;
        if (type != kPERelocDir64) return refuse("$YTK4158 " + std::to_string(type));
        const uint64_t target = static_cast<uint64_t>(page) + offset;
        if (!InBounds(size, target, 8)) return refuse("$YTK4159 " + Hex(target));
        uint64_t v = 0;
        std::memcpy(&v, image + target, 8);
        v += delta;
        std::memcpy(image + target, &v, 8);
        return true;
      },
      why);
  if (walked) return true;
  return refused ? false : Refined(why, "$YTK4160");
}

// ---- Imports ----

bool ReadImports(ByteView image, TPEDataDir dir, std::vector<TImportLibrary>* libs, std::string* why) {
  libs->clear();
  for (uint32_t n = 0;; ++n) {
    if (n >= kMaxImportLibraries) return Fail(why, "$YTK4161 " + std::to_string(kMaxImportLibraries));
    const uint64_t d = static_cast<uint64_t>(dir.Rva) + kImportDescriptorBytes * n;
    uint32_t oft = 0, name = 0, ft = 0;
    if (!image.U32(d + kImpName, &name)) return Fail(why, "$YTK4162");
    if (name == 0) return true;
    image.U32(d + kImpOriginalFirstThunk, &oft);
    if (!image.U32(d + kImpFirstThunk, &ft)) return Fail(why, "$YTK4162");
    TImportLibrary lib;
    if (!ReadName(image, name, &lib.Name)) return Fail(why, "$YTK4163 " + std::to_string(n + 1));
    const uint32_t lookup = oft ? oft : ft;
    for (uint32_t i = 0;; ++i) {
      if (i >= kMaxImportThunks) return Fail(why, "$YTK4164 " + lib.Name);
      uint64_t thunk = 0;
      const uint64_t iat = static_cast<uint64_t>(ft) + 8ull * i;
      if (!image.U64(static_cast<uint64_t>(lookup) + 8ull * i, &thunk)) return Fail(why, "$YTK4165 " + lib.Name);
      if (thunk == 0) break;
      if (!image.Need(iat, 8)) return Fail(why, "$YTK4166 " + lib.Name);
      TImportThunk t;
      t.IatRva = static_cast<uint32_t>(iat);
      if (thunk & kOrdinalFlag) {
        t.ByOrdinal = true;
        t.Ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
      } else if (thunk > UINT32_MAX || !ReadName(image, thunk + 2, &t.Name)) {
        return Fail(why, "$YTK4167 " + lib.Name + " " + std::to_string(i + 1));
      }
      lib.Thunks.push_back(std::move(t));
    }
    libs->push_back(std::move(lib));
  }
}

// ---- Exports ----

bool ReadExports(ByteView image, TPEDataDir dir, std::vector<TExportName>* names, std::string* why) {
  names->clear();
  ByteView ed = image.Sub(dir.Rva, kExportDirBytes);
  if (ed.empty()) return Fail(why, "$YTK4168");
  uint32_t functionCount = 0, nameCount = 0, functions = 0, nameTable = 0, ordinals = 0;
  ed.U32(kExpFunctionCount, &functionCount);
  ed.U32(kExpNameCount, &nameCount);
  ed.U32(kExpFunctions, &functions);
  ed.U32(kExpNames, &nameTable);
  ed.U32(kExpOrdinals, &ordinals);
  if (nameCount > kMaxExportNames || functionCount > kMaxExportNames)
    return Fail(why, "$YTK4169 " + std::to_string(kMaxExportNames));
  if (!image.Need(nameTable, 4ull * nameCount) || !image.Need(ordinals, 2ull * nameCount) ||
      !image.Need(functions, 4ull * functionCount))
    return Fail(why, "$YTK4170");
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t nameRva = 0, rva = 0;
    uint16_t index = 0;
    image.U32(nameTable + 4ull * i, &nameRva);
    image.U16(ordinals + 2ull * i, &index);
    TExportName e;
    if (!ReadName(image, nameRva, &e.Name)) return Fail(why, "$YTK4171 " + std::to_string(i + 1));
    if (index >= functionCount) return Fail(why, "$YTK4172 " + e.Name);
    image.U32(functions + 4ull * index, &rva);
    if (rva == 0 || rva >= image.size()) return Fail(why, "$YTK4173 " + e.Name);
    e.Rva = rva;
    if (rva >= dir.Rva && rva - dir.Rva < dir.Size && !ReadName(image, rva, &e.Forwarder))
      return Fail(why, "$YTK4174 " + e.Name);
    names->push_back(std::move(e));
  }
  return true;
}

bool ParseForwarder(const std::string& text, std::string* library, std::string* function, bool* byOrdinal,
                    uint16_t* ordinal) {
  size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return false;
  *library = text.substr(0, dot);
  std::string rest = text.substr(dot + 1);
  *byOrdinal = rest[0] == '#';
  function->clear();
  *ordinal = 0;
  if (!*byOrdinal) {
    *function = rest;
    return true;
  }
  if (rest.size() < 2 || rest.size() > 6) return false;
  uint32_t v = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(rest[i] - '0');
  }
  if (v > 0xFFFF) return false;
  *ordinal = static_cast<uint16_t>(v);
  return true;
}

// ---- TLS and exceptions ----

bool ReadTlsCallbacks(ByteView image, const TImageLayout& layout, uint64_t base, std::vector<uint32_t>* rvas,
                      std::string* why) {
  rvas->clear();
  const TPEDataDir dir = layout.Dirs[kPEDirTls];
  if (dir.Rva == 0) return true;
  uint64_t list = 0;
  if (dir.Size < kTlsDirBytes || !image.U64(static_cast<uint64_t>(dir.Rva) + kTlsCallbacks, &list))
    return Fail(why, "$YTK4175");
  if (list == 0) return true;
  if (list < base || list - base >= image.size()) return Fail(why, "$YTK4176");
  const uint64_t at = list - base;
  for (uint32_t i = 0;; ++i) {
    uint64_t va = 0;
    if (!image.U64(at + 8ull * i, &va)) return Fail(why, "$YTK4176");
    if (va == 0) return true;
    if (i >= kMaxTlsCallbacks) return Fail(why, "$YTK4177 " + std::to_string(kMaxTlsCallbacks));
    const TPESection* s = va >= base ? SectionOf(layout, va - base) : nullptr;
    if (!s || !(s->Characteristics & kPESectionExecute)) return Fail(why, "$YTK4178");
    rvas->push_back(static_cast<uint32_t>(va - base));
  }
}

bool ReadExceptionTable(ByteView image, TPEDataDir dir, uint32_t* count, std::string* why) {
  *count = 0;
  if (dir.Rva == 0 || dir.Size == 0) return true;
  if (!image.Need(dir.Rva, dir.Size)) return Fail(why, "$YTK4179");
  *count = static_cast<uint32_t>(dir.Size / kRuntimeFunctionBytes);
  for (uint32_t i = 0; i < *count; ++i) {
    uint32_t begin = 0, end = 0, unwind = 0;
    const uint64_t e = static_cast<uint64_t>(dir.Rva) + kRuntimeFunctionBytes * i;
    image.U32(e, &begin);
    image.U32(e + 4, &end);
    image.U32(e + 8, &unwind);
    if (begin > end || end > image.size() || (unwind & ~1u) >= image.size())
      return Fail(why, "$YTK4180 " + std::to_string(i + 1));
  }
  return true;
}

uint32_t SectionProtection(uint32_t c) {
  const bool x = c & kPESectionExecute, r = c & kPESectionRead, w = c & kPESectionWrite;
  uint32_t p = 0;
  if (x) p = w ? kPageExecuteReadWrite : r ? kPageExecuteRead : kPageExecute;
  else p = w ? kPageReadWrite : r ? kPageReadOnly : kPageNoAccess;
  if (c & kPESectionNotCached) p |= kPageNoCache;
  return p;
}

#ifndef _WIN32
// The native tree cannot run Windows code: nothing is ever mapped there.
bool MapCodeLibrary(ByteView, const TImportArray&, TLibInfo& info, bool) {
  info = TLibInfo();
  AddToLog("$YTK3724", kLogError);
  return false;
}

bool UnmapCodeLibrary(TLibInfo& info) {
  info = TLibInfo();
  return true;
}
#endif

}  // namespace ytk::dllunit
