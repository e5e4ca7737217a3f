// PE file images held as they lie on disk. Everything read from the image goes through the
// bounds-checked view: crafted headers never make a read leave the buffer.
#include "core/qPELoader.h"

#include <cstdio>

#include "core/qLogSystem.h"
#include "core/qText.h"

namespace ytk {

namespace {

// DOS header.
constexpr uint64_t kDosLfaNew = 60;
constexpr uint64_t kMinFileBytes = 64;
// The smallest buffer LoadFromMemory accepts.
constexpr uint64_t kMinMemoryBytes = 100;
// Signature (4) + file header (20).
constexpr uint64_t kFileHeaderEnd = 24;
constexpr uint64_t kFhMachine = 4;
constexpr uint64_t kFhNumberOfSections = 6;
constexpr uint64_t kFhSizeOfOptionalHeader = 20;
// Optional header, offsets from its start.
constexpr uint16_t kMagicPE32 = 0x10B;
constexpr uint16_t kMagicPE32Plus = 0x20B;
constexpr uint64_t kOptSize32 = 224;
constexpr uint64_t kOptSize64 = 240;
constexpr uint64_t kOptImageBase32 = 28;
constexpr uint64_t kOptImageBase64 = 24;
constexpr uint64_t kOptRvaCount32 = 92;
constexpr uint64_t kOptRvaCount64 = 108;
constexpr uint64_t kOptDirs32 = 96;
constexpr uint64_t kOptDirs64 = 112;
constexpr uint32_t kMaxDirectories = 16;
// Section header.
constexpr uint64_t kSectionHeaderSize = 40;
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
// Relocation blocks.
constexpr uint64_t kRelocBlockHeader = 8;
constexpr uint16_t kRelocHighLow = 3;
constexpr uint16_t kRelocDir64 = 10;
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
  lfaNew_ = 0;
  loaded_ = false;
  is64_ = false;
  machine_ = 0;
  numberOfSections_ = 0;
  sizeOfOptionalHeader_ = 0;
  imageBase_ = 0;
  dirCount_ = 0;
  for (uint32_t i = 0; i < kMaxDirectories; ++i) dirRva_[i] = dirSize_[i] = 0;
  return true;
}

bool TPEImageLoader::LoadFromFile(const std::string& fileName) {
  Reset();
  FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return false;
  std::string data;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  if (size < 0 || static_cast<uint64_t>(size) > kMaxImageBytes) {
    if (size >= 0) AddToDebugLog("PE loader: file too large, not loaded: " + fileName);
    std::fclose(f);
    return false;
  }
  data.resize(static_cast<size_t>(size));
  ok = std::fseek(f, 0, SEEK_SET) == 0 &&
       (size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size());
  std::fclose(f);
  if (!ok) return false;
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
  uint32_t lfa = 0;
  if (v.size() < kMinFileBytes || !v.U32(kDosLfaNew, &lfa)) return Reject();
  lfaNew_ = lfa;
  const uint64_t pe = lfa;
  if (!v.Need(pe, kFileHeaderEnd) || v.Str(pe, 4) != std::string("PE\0\0", 4)) return Reject();
  uint16_t magic = 0;
  v.U16(pe + kFhMachine, &machine_);
  v.U16(pe + kFhNumberOfSections, &numberOfSections_);
  v.U16(pe + kFhSizeOfOptionalHeader, &sizeOfOptionalHeader_);
  const uint64_t opt = pe + kFileHeaderEnd;
  if (!v.U16(opt, &magic)) return Reject();
  // The optional header's magic decides its layout; an image of another kind cannot be read.
  if (magic != kMagicPE32 && magic != kMagicPE32Plus) return Reject();
  is64_ = magic == kMagicPE32Plus;
  const uint64_t optSize = is64_ ? kOptSize64 : kOptSize32;
  if (!v.Need(opt, optSize)) return Reject();
  ntHeaders_ = v.Str(pe, kFileHeaderEnd + optSize);
  if (is64_) {
    v.U64(opt + kOptImageBase64, &imageBase_);
  } else {
    uint32_t base = 0;
    v.U32(opt + kOptImageBase32, &base);
    imageBase_ = base;
  }
  uint32_t count = 0;
  v.U32(opt + (is64_ ? kOptRvaCount64 : kOptRvaCount32), &count);
  dirCount_ = count < kMaxDirectories ? count : kMaxDirectories;
  const uint64_t dirs = opt + (is64_ ? kOptDirs64 : kOptDirs32);
  for (uint32_t i = 0; i < dirCount_; ++i) {
    v.U32(dirs + 8ull * i, &dirRva_[i]);
    v.U32(dirs + 8ull * i + 4, &dirSize_[i]);
  }
  // A rejected section table leaves the headers loaded with no sections.
  ReadSectionTable();
  loaded_ = true;
  return true;
}

bool TPEImageLoader::ReadSectionTable() {
  sections_.clear();
  const uint32_t n = numberOfSections_;
  if (n > kMaxSections) return false;
  ByteView v = Image();
  const uint64_t table = uint64_t{lfaNew_} + kFileHeaderEnd + sizeOfOptionalHeader_;
  if (!v.Need(table, kSectionHeaderSize * n)) return false;
  sections_.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t h = table + kSectionHeaderSize * i;
    TPESection s;
    std::string raw = v.Str(h, 8);
    s.Name = raw.substr(0, raw.find('\0'));
    v.U32(h + 8, &s.VirtualSize);
    v.U32(h + 12, &s.VirtualAddress);
    v.U32(h + 16, &s.SizeOfRawData);
    v.U32(h + 20, &s.PointerToRawData);
    v.U32(h + 36, &s.Characteristics);
    sections_.push_back(std::move(s));
  }
  return true;
}

uint32_t TPEImageLoader::DirectoryRva(int index) const {
  return index >= 0 && static_cast<uint32_t>(index) < dirCount_ ? dirRva_[index] : 0;
}

uint32_t TPEImageLoader::DirectorySize(int index) const {
  return index >= 0 && static_cast<uint32_t>(index) < dirCount_ ? dirSize_[index] : 0;
}

int TPEImageLoader::FindSectionByRva(uint32_t rva) const {
  if (!loaded_) return -1;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const TPESection& s = sections_[i];
    if (s.VirtualAddress <= rva && uint64_t{rva} < uint64_t{s.VirtualAddress} + s.VirtualSize)
      return static_cast<int>(i);
  }
  return -1;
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
  const TPESection& s = sections_[section];
  return uint64_t{rva} - s.VirtualAddress + s.PointerToRawData;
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
  const uint64_t delta = newBase - imageBase_;
  if (delta == 0) return;
  ByteView v = Image();
  uint64_t p = RvaToOffset(dirRva);
  const uint64_t end = p + dirSize;
  while (p < end) {
    uint32_t pageRva = 0, blockSize = 0;
    // A block must hold its header and stay inside the relocation data; anything else ends the
    // walk (a size below 8 would otherwise never move on).
    if (!InBounds(end, p, kRelocBlockHeader) || !v.U32(p, &pageRva) || !v.U32(p + 4, &blockSize) ||
        blockSize < kRelocBlockHeader || !InBounds(end, p, blockSize) || !v.Need(p, blockSize))
      break;
    const int section = FindSectionByRva(pageRva);
    if (section >= 0) {
      const uint64_t target = SectionRvaToOffset(pageRva, section);
      const uint64_t entries = (blockSize - kRelocBlockHeader) / 2;
      for (uint64_t i = 0; i < entries; ++i) {
        uint16_t e = 0;
        v.U16(p + kRelocBlockHeader + 2 * i, &e);
        const uint16_t type = e >> 12;
        const uint64_t at = target + (e & 0x0FFF);
        if (type == kRelocHighLow && v.Need(at, 4)) {
          uint32_t x = 0;
          v.U32(at, &x);
          PutLE(image_, at, static_cast<uint32_t>(x + delta), 4);
        } else if (type == kRelocDir64 && v.Need(at, 8)) {
          uint64_t x = 0;
          v.U64(at, &x);
          PutLE(image_, at, x + delta, 8);
        }
        // Type 0 pads a block; HIGH, LOW and HIGHADJ entries do not occur in x86 images and are
        // left alone rather than patched as 32-bit values.
      }
    }
    p += blockSize;
  }
}

bool TPEImageLoader::GetImportList(TImportList& list) const {
  FreeImportList(list);
  const uint32_t dirRva = DirectoryRva(kPEDirImport);
  if (!loaded_ || dirRva == 0 || FindSectionByRva(dirRva) < 0 ||
      DirectorySize(kPEDirImport) > kMaxImportDirBytes)
    return false;
  ByteView v = Image();
  const uint64_t first = RvaToOffset(dirRva);
  const uint64_t thunkSize = is64_ ? 8 : 4;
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
        if (is64_) {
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
        const uint64_t ordinalFlag = is64_ ? (1ull << 63) : (1ull << 31);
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
