#include "engine/unpack/DLLUnit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/SHA1.h"
#include "core/qLogSystem.h"
#include "core/qText.h"
// Generated at build time from the RAR library the build made (YTK_UNRAR_LIB_SHA1).
#include "UnrarLibDigest.h"

namespace ytk::dllunit {

namespace {

// ---- PE layout (offsets from the structure's start) ----
constexpr uint64_t kDosLfaNew = 0x3C;
constexpr uint64_t kFileMachine = 4;  // from the "PE\0\0" signature
constexpr uint64_t kFileSections = 6;
constexpr uint64_t kFileOptSize = 20;
constexpr uint64_t kFileCharacteristics = 22;
constexpr uint64_t kOptHeader = 24;
constexpr uint64_t kOptMagic = 0;
constexpr uint64_t kOptEntry = 16;
constexpr uint64_t kOptImageBase = 24;
constexpr uint64_t kOptSectionAlign = 32;
constexpr uint64_t kOptSizeOfImage = 56;
constexpr uint64_t kOptSizeOfHeaders = 60;
constexpr uint64_t kOptDirCount = 108;
constexpr uint64_t kOptDirs = 112;
constexpr uint64_t kSectionHeaderBytes = 40;
constexpr uint64_t kSecVirtualSize = 8;
constexpr uint64_t kSecVirtualAddress = 12;
constexpr uint64_t kSecRawSize = 16;
constexpr uint64_t kSecRawPointer = 20;
constexpr uint64_t kSecCharacteristics = 36;
constexpr uint16_t kMagicPE32 = 0x10B;
constexpr uint16_t kMagicPE32Plus = 0x20B;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint32_t kMaxLfaNew = 0x10000;

constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnRead = 0x40000000;
constexpr uint32_t kScnWrite = 0x80000000;
constexpr uint32_t kScnNotCached = 0x04000000;

constexpr uint16_t kRelAbsolute = 0;
constexpr uint16_t kRelDir64 = 10;
constexpr uint64_t kRelBlockHeader = 8;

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

std::string Hex(uint64_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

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

const TImageSection* SectionOf(const TImageLayout& l, uint64_t rva) {
  for (const TImageSection& s : l.Sections)
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SpanBytes()) return &s;
  return nullptr;
}

std::mutex gTrustMutex;
std::optional<std::vector<std::string>> gTrusted;  // none set: the built-in default
}  // namespace

uint32_t TImageSection::CopyBytes() const {
  return VirtualSize == 0 ? SizeOfRawData : std::min(VirtualSize, SizeOfRawData);
}
uint32_t TImageSection::SpanBytes() const { return std::max(VirtualSize, SizeOfRawData); }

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
  uint32_t lfa = 0;
  if (file.Str(0, 2) != "MZ" || !file.U32(kDosLfaNew, &lfa)) return Fail(why, "no MZ header");
  if (lfa > kMaxLfaNew || file.Str(lfa, 4) != std::string("PE\0\0", 4)) return Fail(why, "no PE header");
  ByteView nt = file.From(lfa);
  uint16_t machine = 0, sections = 0, optSize = 0, magic = 0;
  if (!nt.U16(kFileMachine, &machine) || !nt.U16(kFileSections, &sections) || !nt.U16(kFileOptSize, &optSize) ||
      !nt.U16(kFileCharacteristics, &l.Characteristics) || !nt.U16(kOptHeader + kOptMagic, &magic))
    return Fail(why, "the PE header is cut");
  if (magic == kMagicPE32) return Fail(why, "a 32-bit image cannot be mapped into a 64-bit process");
  if (magic != kMagicPE32Plus || machine != kMachineAmd64) return Fail(why, "not an x86-64 (PE32+) image");
  if (!(l.Characteristics & kFileDll)) return Fail(why, "not a dynamic-link library");
  ByteView opt = nt.Sub(kOptHeader, optSize);
  uint32_t dirCount = 0;
  if (optSize < kOptDirs || !opt.U32(kOptEntry, &l.EntryPoint) || !opt.U64(kOptImageBase, &l.ImageBase) ||
      !opt.U32(kOptSectionAlign, &l.SectionAlignment) || !opt.U32(kOptSizeOfImage, &l.SizeOfImage) ||
      !opt.U32(kOptSizeOfHeaders, &l.SizeOfHeaders) || !opt.U32(kOptDirCount, &dirCount))
    return Fail(why, "the optional header is cut");
  if (l.SizeOfImage == 0 || l.SizeOfImage > kMaxCodeLibImageBytes) return Fail(why, "image size " + Hex(l.SizeOfImage));
  if (l.SizeOfHeaders == 0 || l.SizeOfHeaders > l.SizeOfImage || l.SizeOfHeaders > file.size())
    return Fail(why, "header size " + Hex(l.SizeOfHeaders));
  // Page protection is set per section, so sections must not share pages.
  if (l.SectionAlignment < kPageBytes || l.SectionAlignment % kPageBytes != 0)
    return Fail(why, "section alignment " + Hex(l.SectionAlignment) + " is not a multiple of the page size");
  dirCount = std::min<uint32_t>(dirCount, kImageDirs);
  for (uint32_t i = 0; i < dirCount; ++i) {
    if (!opt.U32(kOptDirs + 8 * i, &l.Dirs[i].Rva) || !opt.U32(kOptDirs + 8 * i + 4, &l.Dirs[i].Size))
      return Fail(why, "the data directories are cut");
  }
  for (int d : {kDirExport, kDirImport, kDirException, kDirBaseReloc, kDirTls}) {
    if ((l.Dirs[d].Rva || l.Dirs[d].Size) && !InBounds(l.SizeOfImage, l.Dirs[d].Rva, l.Dirs[d].Size))
      return Fail(why, "data directory " + std::to_string(d) + " lies outside the image");
  }
  if (sections == 0 || sections > kMaxImageSections) return Fail(why, std::to_string(sections) + " sections");
  const uint64_t table = static_cast<uint64_t>(lfa) + kOptHeader + optSize;
  ByteView t = file.Sub(table, kSectionHeaderBytes * sections);
  if (t.empty()) return Fail(why, "the section table is cut");
  uint64_t nextFree = l.SizeOfHeaders;
  for (uint16_t i = 0; i < sections; ++i) {
    TImageSection s;
    const uint64_t o = kSectionHeaderBytes * i;
    t.U32(o + kSecVirtualSize, &s.VirtualSize);
    t.U32(o + kSecVirtualAddress, &s.VirtualAddress);
    t.U32(o + kSecRawSize, &s.SizeOfRawData);
    t.U32(o + kSecRawPointer, &s.PointerToRawData);
    t.U32(o + kSecCharacteristics, &s.Characteristics);
    const std::string at = "section " + std::to_string(i + 1);
    if (s.VirtualAddress % l.SectionAlignment != 0 || s.VirtualAddress < nextFree)
      return Fail(why, at + " overlaps the one before or is not aligned");
    if (!InBounds(l.SizeOfImage, s.VirtualAddress, s.SpanBytes())) return Fail(why, at + " lies outside the image");
    if (s.CopyBytes() && !InBounds(file.size(), s.PointerToRawData, s.CopyBytes()))
      return Fail(why, at + ": its data lies outside the file");
    nextFree = static_cast<uint64_t>(s.VirtualAddress) + s.SpanBytes();
    l.Sections.push_back(s);
  }
  if (l.EntryPoint) {
    const TImageSection* s = SectionOf(l, l.EntryPoint);
    if (!s || !(s->Characteristics & kScnExecute)) return Fail(why, "the entry point lies in no executable section");
  }
  return true;
}

void CopyImageSections(ByteView file, const TImageLayout& layout, uint8_t* image) {
  std::memcpy(image, file.data(), layout.SizeOfHeaders);
  for (const TImageSection& s : layout.Sections) {
    if (s.CopyBytes()) std::memcpy(image + s.VirtualAddress, file.data() + s.PointerToRawData, s.CopyBytes());
  }
}

// ---- Relocations ----

bool ApplyRelocations(uint8_t* image, uint64_t size, TDataDir dir, uint64_t delta, std::string* why) {
  ByteView img(image, size);
  ByteView relocs = img.Sub(dir.Rva, dir.Size);
  if (relocs.size() != dir.Size) return Fail(why, "the relocation directory lies outside the image");
  uint64_t off = 0;
  while (InBounds(relocs.size(), off, kRelBlockHeader)) {
    uint32_t page = 0, blockSize = 0;
    relocs.U32(off, &page);
    relocs.U32(off + 4, &blockSize);
    if (blockSize < kRelBlockHeader || !InBounds(relocs.size(), off, blockSize))
      return Fail(why, "relocation block at " + Hex(dir.Rva + off) + " has size " + Hex(blockSize));
    const uint64_t entries = (blockSize - kRelBlockHeader) / 2;
    for (uint64_t i = 0; i < entries; ++i) {
      uint16_t e = 0;
      relocs.U16(off + kRelBlockHeader + 2 * i, &e);
      const uint16_t type = static_cast<uint16_t>(e >> 12);
      if (type == kRelAbsolute) continue;
      if (type != kRelDir64) return Fail(why, "relocation type " + std::to_string(type) + " in a 64-bit image");
      const uint64_t target = static_cast<uint64_t>(page) + (e & 0xFFF);
      if (!InBounds(size, target, 8)) return Fail(why, "relocation target " + Hex(target) + " lies outside the image");
      uint64_t v = 0;
      std::memcpy(&v, image + target, 8);
      v += delta;
      std::memcpy(image + target, &v, 8);
    }
    off += blockSize;
  }
  return true;
}

// ---- Imports ----

bool ReadImports(ByteView image, TDataDir dir, std::vector<TImportLibrary>* libs, std::string* why) {
  libs->clear();
  for (uint32_t n = 0;; ++n) {
    if (n >= kMaxImportLibraries) return Fail(why, "more than " + std::to_string(kMaxImportLibraries) + " import descriptors");
    const uint64_t d = static_cast<uint64_t>(dir.Rva) + kImportDescriptorBytes * n;
    uint32_t oft = 0, name = 0, ft = 0;
    if (!image.U32(d + kImpName, &name)) return Fail(why, "the import descriptors run out of the image");
    if (name == 0) return true;
    image.U32(d + kImpOriginalFirstThunk, &oft);
    if (!image.U32(d + kImpFirstThunk, &ft)) return Fail(why, "the import descriptors run out of the image");
    TImportLibrary lib;
    if (!ReadName(image, name, &lib.Name)) return Fail(why, "import descriptor " + std::to_string(n + 1) + " has no name");
    const uint32_t lookup = oft ? oft : ft;
    for (uint32_t i = 0;; ++i) {
      if (i >= kMaxImportThunks) return Fail(why, lib.Name + ": too many imports");
      uint64_t thunk = 0;
      const uint64_t iat = static_cast<uint64_t>(ft) + 8ull * i;
      if (!image.U64(static_cast<uint64_t>(lookup) + 8ull * i, &thunk)) return Fail(why, lib.Name + ": the import list runs out of the image");
      if (thunk == 0) break;
      if (!image.Need(iat, 8)) return Fail(why, lib.Name + ": the import address table runs out of the image");
      TImportThunk t;
      t.IatRva = static_cast<uint32_t>(iat);
      if (thunk & kOrdinalFlag) {
        t.ByOrdinal = true;
        t.Ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
      } else if (thunk > UINT32_MAX || !ReadName(image, thunk + 2, &t.Name)) {
        return Fail(why, lib.Name + ": import " + std::to_string(i + 1) + " has no name");
      }
      lib.Thunks.push_back(std::move(t));
    }
    libs->push_back(std::move(lib));
  }
}

// ---- Exports ----

bool ReadExports(ByteView image, TDataDir dir, std::vector<TExportName>* names, std::string* why) {
  names->clear();
  ByteView ed = image.Sub(dir.Rva, kExportDirBytes);
  if (ed.empty()) return Fail(why, "the export directory lies outside the image");
  uint32_t functionCount = 0, nameCount = 0, functions = 0, nameTable = 0, ordinals = 0;
  ed.U32(kExpFunctionCount, &functionCount);
  ed.U32(kExpNameCount, &nameCount);
  ed.U32(kExpFunctions, &functions);
  ed.U32(kExpNames, &nameTable);
  ed.U32(kExpOrdinals, &ordinals);
  if (nameCount > kMaxExportNames || functionCount > kMaxExportNames)
    return Fail(why, "more than " + std::to_string(kMaxExportNames) + " exports");
  if (!image.Need(nameTable, 4ull * nameCount) || !image.Need(ordinals, 2ull * nameCount) ||
      !image.Need(functions, 4ull * functionCount))
    return Fail(why, "the export tables lie outside the image");
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t nameRva = 0, rva = 0;
    uint16_t index = 0;
    image.U32(nameTable + 4ull * i, &nameRva);
    image.U16(ordinals + 2ull * i, &index);
    TExportName e;
    if (!ReadName(image, nameRva, &e.Name)) return Fail(why, "export " + std::to_string(i + 1) + " has no name");
    if (index >= functionCount) return Fail(why, e.Name + ": ordinal index outside the function table");
    image.U32(functions + 4ull * index, &rva);
    if (rva == 0 || rva >= image.size()) return Fail(why, e.Name + ": address outside the image");
    e.Rva = rva;
    if (rva >= dir.Rva && rva - dir.Rva < dir.Size && !ReadName(image, rva, &e.Forwarder))
      return Fail(why, e.Name + ": forwarder text is not terminated");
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
  const TDataDir dir = layout.Dirs[kDirTls];
  if (dir.Rva == 0) return true;
  uint64_t list = 0;
  if (dir.Size < kTlsDirBytes || !image.U64(static_cast<uint64_t>(dir.Rva) + kTlsCallbacks, &list))
    return Fail(why, "the TLS directory is cut");
  if (list == 0) return true;
  if (list < base || list - base >= image.size()) return Fail(why, "the TLS callback list lies outside the image");
  const uint64_t at = list - base;
  for (uint32_t i = 0;; ++i) {
    uint64_t va = 0;
    if (!image.U64(at + 8ull * i, &va)) return Fail(why, "the TLS callback list runs out of the image");
    if (va == 0) return true;
    if (i >= kMaxTlsCallbacks) return Fail(why, "more than " + std::to_string(kMaxTlsCallbacks) + " TLS callbacks");
    const TImageSection* s = va >= base ? SectionOf(layout, va - base) : nullptr;
    if (!s || !(s->Characteristics & kScnExecute)) return Fail(why, "a TLS callback lies in no executable section");
    rvas->push_back(static_cast<uint32_t>(va - base));
  }
}

bool ReadExceptionTable(ByteView image, TDataDir dir, uint32_t* count, std::string* why) {
  *count = 0;
  if (dir.Rva == 0 || dir.Size == 0) return true;
  if (!image.Need(dir.Rva, dir.Size)) return Fail(why, "the exception directory lies outside the image");
  *count = static_cast<uint32_t>(dir.Size / kRuntimeFunctionBytes);
  for (uint32_t i = 0; i < *count; ++i) {
    uint32_t begin = 0, end = 0, unwind = 0;
    const uint64_t e = static_cast<uint64_t>(dir.Rva) + kRuntimeFunctionBytes * i;
    image.U32(e, &begin);
    image.U32(e + 4, &end);
    image.U32(e + 8, &unwind);
    if (begin > end || end > image.size() || (unwind & ~1u) >= image.size())
      return Fail(why, "exception entry " + std::to_string(i + 1) + " points outside the image");
  }
  return true;
}

uint32_t SectionProtection(uint32_t c) {
  const bool x = c & kScnExecute, r = c & kScnRead, w = c & kScnWrite;
  uint32_t p = 0;
  if (x) p = w ? kPageExecuteReadWrite : r ? kPageExecuteRead : kPageExecute;
  else p = w ? kPageReadWrite : r ? kPageReadOnly : kPageNoAccess;
  if (c & kScnNotCached) p |= kPageNoCache;
  return p;
}

#ifndef _WIN32
// The native tree cannot run Windows code: nothing is ever mapped there.
bool MapCodeLibrary(ByteView, const TImportArray&, TLibInfo& info) {
  info = TLibInfo();
  AddToLog("Code libraries cannot be mapped on this platform", kLogError);
  return false;
}

bool UnmapCodeLibrary(TLibInfo& info) {
  info = TLibInfo();
  return true;
}
#endif

}  // namespace ytk::dllunit
