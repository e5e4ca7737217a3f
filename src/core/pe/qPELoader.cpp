// PE file images held as they lie on disk. Everything read from the image goes through the
// bounds-checked view: crafted headers never make a read leave the buffer.
#include "core/pe/qPELoader.h"

#include <algorithm>

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr uint64_t kMinFileBytes = 64;
// The smallest buffer LoadFromMemory accepts.
constexpr uint64_t kMinMemoryBytes = 100;
// Windows itself refuses images with more than 96 sections; 1000 keeps odd but harmless files.
constexpr uint32_t kMaxSections = 1000;
// Import descriptor.
constexpr uint64_t kImportDescSize = 20;
// An import directory this large is no real one (the biggest system DLLs stay far below).
constexpr uint32_t kMaxImportDirBytes = 100000;
// The largest system DLLs import from about 150 DLLs and a few thousand functions.
constexpr uint32_t kMaxImportDlls = 4096;
constexpr uint32_t kMaxImportThunks = 65536;
// All descriptors together: they may all name one thunk table of kMaxImportThunks entries.
constexpr uint64_t kMaxImportFunctionsTotal = 65536;
// Export directory.
constexpr uint64_t kExportDirSize = 40;
constexpr uint64_t kExpNumberOfFunctions = 20;
constexpr uint64_t kExpNumberOfNames = 24;
constexpr uint64_t kExpAddressOfFunctions = 28;
constexpr uint64_t kExpAddressOfNames = 32;
constexpr uint64_t kExpAddressOfNameOrdinals = 36;
// A name's ordinal is a 16-bit index, so more names than this can only repeat ordinals.
constexpr uint32_t kMaxExportNames = 65536;
// Names in the image: the longest decorated C++ names stay well below this.
constexpr uint64_t kMaxNameBytes = 4096;
// A file image is read whole; ntoskrnl and the largest system DLLs are a few tens of MiB.
constexpr uint64_t kMaxImageBytes = 512ull << 20;

void PutLE(std::string& image, uint64_t off, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) image[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool TPEImageLoader::Reset() {
  image_.clear();
  image_.shrink_to_fit();
  sections_.clear();
  ntHeaders_.clear();
  headers_ = TPEHeaders();
  loaded_ = false;
  return true;
}

bool TPEImageLoader::LoadFromFile(const std::string& fileName) {
  Reset();
  // Read through the name layer: a module named outside the ANSI page or past MAX_PATH loads too.
  std::string data;
  if (!ReadFileCapped(fileName, kMaxImageBytes, data)) {
    AddToDebugLog("PE loader: file unreadable or too large, not loaded: " + fileName);
    return false;
  }
  image_ = std::move(data);
  if (!LoadImage()) {
    AddToDebugLog("PE loader: not a PE image: " + fileName);
    return false;
  }
  return true;
}

bool TPEImageLoader::LoadFromMemory(const void* buffer, uint64_t length) {
  if (!buffer || length < kMinMemoryBytes || length > kMaxImageBytes) return false;
  Reset();
  image_.assign(static_cast<const char*>(buffer), static_cast<size_t>(length));
  return LoadImage();
}

bool TPEImageLoader::LoadImage() {
  ByteView v = Image();
  if (v.size() < kMinFileBytes || !ReadPEHeaders(v, &headers_, nullptr)) return Reject();
  ntHeaders_ = v.Str(headers_.LfaNew, headers_.NtHeadersBytes());
  // A rejected section table leaves the headers loaded with no sections.
  ReadSectionTable();
  loaded_ = true;
  return true;
}

bool TPEImageLoader::ReadSectionTable() {
  return ReadPESections(Image(), headers_, kMaxSections, &sections_, nullptr);
}

uint32_t TPEImageLoader::DirectoryRva(int index) const { return headers_.Dir(index).Rva; }

uint32_t TPEImageLoader::DirectorySize(int index) const { return headers_.Dir(index).Size; }

int TPEImageLoader::FindSectionByRva(uint32_t rva) const {
  return loaded_ ? FindPESectionByRva(sections_, rva, TPEExtent::kVirtual) : -1;
}

int TPEImageLoader::FindSectionByName(const std::string& name) const {
  if (!loaded_) return -1;
  const std::string wanted = AnsiUpperCase(Trim(name));
  for (size_t i = 0; i < sections_.size(); ++i)
    if (AnsiUpperCase(Trim(sections_[i].Name)) == wanted) return static_cast<int>(i);
  return -1;
}

uint64_t TPEImageLoader::SectionRvaToOffset(uint32_t rva, int section) const {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return 0;
  return PESectionRvaToOffset(sections_[section], rva);
}

uint64_t TPEImageLoader::RvaToOffset(uint32_t rva) const {
  const int s = FindSectionByRva(rva);
  return s < 0 ? 0 : SectionRvaToOffset(rva, s);
}

bool TPEImageLoader::ReadName(uint64_t offset, std::string& out) const {
  out.clear();
  ByteView v = Image();
  for (uint64_t i = 0; i < kMaxNameBytes; ++i) {
    uint8_t c = 0;
    if (!v.U8(offset + i, &c)) return false;
    if (c == 0) return true;
    out.push_back(static_cast<char>(c));
  }
  return false;
}

void TPEImageLoader::Relocate(uint64_t newBase) {
  const uint32_t dirRva = DirectoryRva(kPEDirBaseReloc);
  const uint32_t dirSize = DirectorySize(kPEDirBaseReloc);
  if (sections_.empty() || dirRva == 0 || dirSize == 0 || FindSectionByRva(dirRva) < 0) return;
  const uint64_t delta = newBase - headers_.ImageBase;
  if (delta == 0) return;
  ByteView v = Image();
  // The blocks that lie in the image are walked; a broken block ends the walk.
  const uint64_t at = RvaToOffset(dirRva);
  const ByteView relocs = v.Sub(at, std::min<uint64_t>(dirSize, v.From(at).size()));
  WalkPERelocations(
      relocs,
      [&](uint32_t pageRva, uint16_t type, uint16_t offset) {
        const int section = FindSectionByRva(pageRva);
        if (section < 0) return true;
        const uint64_t target = SectionRvaToOffset(pageRva, section) + offset;
        if (type == kPERelocHighLow && v.Need(target, 4)) {
          uint32_t x = 0;
          v.U32(target, &x);
          PutLE(image_, target, static_cast<uint32_t>(x + delta), 4);
        } else if (type == kPERelocDir64 && v.Need(target, 8)) {
          uint64_t x = 0;
          v.U64(target, &x);
          PutLE(image_, target, x + delta, 8);
        }
        // Type 0 pads a block; HIGH, LOW and HIGHADJ entries do not occur in x86 images and are
        // left alone rather than patched as 32-bit values.
        return true;
      },
      nullptr);
}

bool TPEImageLoader::GetImportList(TImportList& list) const {
  FreeImportList(list);
  const uint32_t dirRva = DirectoryRva(kPEDirImport);
  if (!loaded_ || dirRva == 0 || FindSectionByRva(dirRva) < 0 ||
      DirectorySize(kPEDirImport) > kMaxImportDirBytes)
    return false;
  ByteView v = Image();
  const uint64_t first = RvaToOffset(dirRva);
  const bool is64 = headers_.Is64;
  const uint64_t thunkSize = is64 ? 8 : 4;
  // Only the descriptors inside the directory are read.
  const uint64_t descriptors = DirectorySize(kPEDirImport) / kImportDescSize;
  uint64_t walked = 0;
  for (uint32_t d = 0; d < kMaxImportDlls && d < descriptors && walked < kMaxImportFunctionsTotal; ++d) {
    const uint64_t desc = first + kImportDescSize * d;
    uint32_t lookup = 0, stamp = 0, nameRva = 0, iat = 0;
    if (!v.Need(desc, kImportDescSize)) break;
    v.U32(desc, &lookup);
    v.U32(desc + 4, &stamp);
    v.U32(desc + 12, &nameRva);
    v.U32(desc + 16, &iat);
    if (nameRva == 0) break;
    TImportItem item;
    const int nameSection = FindSectionByRva(nameRva);
    if (nameSection < 0 || !ReadName(SectionRvaToOffset(nameRva, nameSection), item.DllName)) continue;
    // The lookup table of a bound file keeps the names while its address table holds addresses;
    // an unbound file's address table still holds the same entries.
    uint32_t thunks = stamp != 0 ? lookup : iat;
    if (thunks == 0) thunks = stamp != 0 ? iat : lookup;
    const int thunkSection = FindSectionByRva(thunks);
    if (thunks != 0 && thunkSection >= 0) {
      const uint64_t t0 = SectionRvaToOffset(thunks, thunkSection);
      for (uint32_t t = 0; t < kMaxImportThunks; ++t) {
        uint64_t entry = 0;
        if (is64) {
          if (!v.U64(t0 + thunkSize * t, &entry)) break;
        } else {
          uint32_t e32 = 0;
          if (!v.U32(t0 + thunkSize * t, &e32)) break;
          entry = e32;
        }
        if (entry == 0) break;
        if (walked == kMaxImportFunctionsTotal) {
          AddToDebugLog("PE loader: import list cut after " + std::to_string(walked) + " functions");
          break;
        }
        ++walked;
        const uint64_t ordinalFlag = is64 ? (1ull << 63) : (1ull << 31);
        if (entry & ordinalFlag) continue;
        const uint32_t hintRva = static_cast<uint32_t>(entry & 0x7FFFFFFF);
        const int hs = FindSectionByRva(hintRva);
        std::string fn;
        if (hs >= 0 && ReadName(SectionRvaToOffset(hintRva, hs) + 2, fn))
          item.Functions.push_back(std::move(fn));
      }
    }
    list.push_back(std::move(item));
  }
  return true;
}

bool TPEImageLoader::IsImported(const TImportList& list, const std::string& dllName,
                                const std::string& functionName) {
  const std::string dll = Trim(dllName);
  const std::string fn = Trim(functionName);
  for (const TImportItem& item : list) {
    if (!SameText(Trim(item.DllName), dll)) continue;
    for (const std::string& f : item.Functions)
      if (SameText(Trim(f), fn)) return true;
    return false;
  }
  return false;
}

bool TPEImageLoader::GetExportList(TExportList& list) const {
  list.clear();
  const uint32_t dirRva = DirectoryRva(kPEDirExport);
  const uint32_t dirSize = DirectorySize(kPEDirExport);
  if (!loaded_ || dirRva == 0 || dirSize == 0 || FindSectionByRva(dirRva) < 0) return false;
  // Names, ordinals and addresses are read only inside the directory's own data.
  ByteView dir = Image().Sub(RvaToOffset(dirRva), dirSize);
  if (dir.size() < kExportDirSize) return false;
  uint32_t numFunctions = 0, numNames = 0, funcs = 0, names = 0, ords = 0;
  dir.U32(kExpNumberOfFunctions, &numFunctions);
  dir.U32(kExpNumberOfNames, &numNames);
  dir.U32(kExpAddressOfFunctions, &funcs);
  dir.U32(kExpAddressOfNames, &names);
  dir.U32(kExpAddressOfNameOrdinals, &ords);
  // RVAs below the directory would wrap in the subtraction; 64-bit keeps them out of range.
  auto rel = [&](uint32_t rva) { return rva >= dirRva ? uint64_t{rva} - dirRva : ~0ull; };
  if (!dir.Need(rel(names), 4ull * numNames) || !dir.Need(rel(ords), 2ull * numNames) ||
      rel(funcs) > dir.size())
    return false;
  if (numNames > kMaxExportNames) {
    AddToDebugLog("PE loader: export list cut at " + std::to_string(kMaxExportNames) + " of " +
                  std::to_string(numNames) + " names");
    numNames = kMaxExportNames;
  }
  for (uint32_t h = 0; h < numNames; ++h) {
    uint32_t nameRva = 0, funcRva = 0;
    uint16_t ordinal = 0;
    dir.U32(rel(names) + 4ull * h, &nameRva);
    dir.U16(rel(ords) + 2ull * h, &ordinal);
    if (ordinal >= numFunctions || !dir.U32(rel(funcs) + 4ull * ordinal, &funcRva)) continue;
    TExportItem item;
    const uint64_t nameAt = rel(nameRva);
    bool terminated = false;
    for (uint64_t i = nameAt; i < dir.size() && i - nameAt < kMaxNameBytes; ++i) {
      const char c = static_cast<char>(dir.data()[i]);
      if (c == 0) {
        terminated = true;
        break;
      }
      item.Name.push_back(c);
    }
    if (!terminated) continue;
    item.Rva = funcRva;
    // An address inside the directory is a forwarder text, not code.
    const uint64_t fwdAt = rel(funcRva);
    if (fwdAt < dir.size()) {
      for (uint64_t i = fwdAt; i < dir.size() && dir.data()[i] != 0 && i - fwdAt < kMaxNameBytes; ++i)
        item.Forwarder.push_back(static_cast<char>(dir.data()[i]));
    }
    list.push_back(std::move(item));
  }
  return true;
}

bool TPEImageLoader::CheckImage() const {
  if (!loaded_ || sections_.empty()) return false;
  for (const TPESection& s : sections_)
    if (s.SizeOfRawData != 0 && !InBounds(image_.size(), s.PointerToRawData, s.SizeOfRawData))
      return false;
  return true;
}

}  // namespace ytk
