// PE headers and section table, read by offset through the bounded view: crafted headers never
// make a read leave the buffer.
#include "core/pe/qPEHeaders.h"

#include <algorithm>

namespace ytk {

namespace {

// DOS header.
constexpr uint64_t kDosLfaNew = 0x3C;
// File header, from the signature.
constexpr uint64_t kFhMachine = 4;
// These offsets include the 4 signature bytes: the field lies at 2 in the file header, hence 6.
constexpr uint64_t kFhNumberOfSections = 6;
constexpr uint64_t kFhSizeOfOptionalHeader = 20;
constexpr uint64_t kFhCharacteristics = 22;
// Optional header, from its start; the same offsets in both kinds up to SizeOfHeaders.
constexpr uint64_t kOptEntry = 16;
// PE32 has a 4-byte BaseOfData at 24 and a 4-byte base at 28. PE32+ drops the former and widens
// the base to 8 bytes at 24, so both layouts meet again at 32.
constexpr uint64_t kOptImageBase32 = 28;
constexpr uint64_t kOptImageBase64 = 24;
constexpr uint64_t kOptSectionAlign = 32;
constexpr uint64_t kOptFileAlign = 36;
constexpr uint64_t kOptSizeOfImage = 56;
constexpr uint64_t kOptSizeOfHeaders = 60;
// Four stack and heap sizes before this field grow from 4 to 8 bytes in PE32+, which adds 16: 92
// becomes 108, and the directories move from 96 to 112.
constexpr uint64_t kOptRvaCount32 = 92;
constexpr uint64_t kOptRvaCount64 = 108;
constexpr uint64_t kOptDirs32 = 96;
constexpr uint64_t kOptDirs64 = 112;
// Section header.
constexpr uint64_t kSecVirtualSize = 8;
constexpr uint64_t kSecVirtualAddress = 12;
constexpr uint64_t kSecRawSize = 16;
constexpr uint64_t kSecRawPointer = 20;
constexpr uint64_t kSecCharacteristics = 36;
// Relocation block: page RVA, block size, then 16-bit entries.
constexpr uint64_t kRelocBlockHeader = 8;

// Returns false so that callers can report and leave in one statement; a null why just drops the
// text.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

}  // namespace

// With VirtualSize 0x3000 and SizeOfRawData 0x1000 this gives 0x1000, while SpanBytes gives
// 0x3000.
uint32_t TPESection::CopyBytes() const {
  return VirtualSize == 0 ? SizeOfRawData : std::min(VirtualSize, SizeOfRawData);
}

uint32_t TPESection::SpanBytes() const { return std::max(VirtualSize, SizeOfRawData); }

uint64_t TPEHeaders::NtHeadersBytes() const {
  return kPEFileHeaderEnd + (Is64 ? kPEOptionalHeaderBytes64 : kPEOptionalHeaderBytes32);
}

// LfaNew is widened before the sum so it cannot wrap. With LfaNew 128 and an optional header of
// 224 bytes, the table starts at 128 + 24 + 224 = 376.
uint64_t TPEHeaders::SectionTableOffset() const {
  return uint64_t{LfaNew} + kPEFileHeaderEnd + SizeOfOptionalHeader;
}

TPEDataDir TPEHeaders::Dir(int index) const {
  return index >= 0 && static_cast<uint32_t>(index) < DirCount ? Dirs[index] : TPEDataDir{};
}

namespace {

// Fills h field by field and may leave it half filled on failure; ReadPEHeaders therefore passes a
// local and hands out blank headers instead.
bool ReadHeaders(ByteView file, TPEHeaders& h, std::string* why) {
  h.HasDosMagic = file.Str(0, 2) == "MZ";
  if (!file.U32(kDosLfaNew, &h.LfaNew)) return Fail(why, "no DOS header: the file is cut before e_lfanew");
  const uint64_t pe = h.LfaNew;
  // The signature and the whole file header must be there before any field of it is believed.
  ByteView nt = file.Sub(pe, kPEFileHeaderEnd);
  if (nt.empty()) return Fail(why, "no PE header: e_lfanew points past the end of the file");
  // The explicit length 4 keeps the two zero bytes; built from the bare literal, the string would
  // end after "PE" and never match.
  if (nt.Str(0, 4) != std::string("PE\0\0", 4)) return Fail(why, "no PE header: the signature is missing");
  nt.U16(kFhMachine, &h.Machine);
  nt.U16(kFhNumberOfSections, &h.NumberOfSections);
  nt.U16(kFhSizeOfOptionalHeader, &h.SizeOfOptionalHeader);
  nt.U16(kFhCharacteristics, &h.Characteristics);
  const uint64_t optAt = pe + kPEFileHeaderEnd;
  // Read on its own first, because the magic decides how many bytes the optional header must have.
  if (!file.U16(optAt, &h.Magic)) return Fail(why, "the optional header is cut");
  // The magic decides the layout; an image of another kind cannot be read.
  if (h.Magic != kPEMagic32 && h.Magic != kPEMagic64)
    return Fail(why, "unknown optional header magic " + std::to_string(h.Magic));
  h.Is64 = h.Magic == kPEMagic64;
  // The full fixed size is required whatever SizeOfOptionalHeader says. All 16 directories fit in
  // it (112 + 16 * 8 = 240), so the field reads below stay inside the view.
  ByteView opt = file.Sub(optAt, h.Is64 ? kPEOptionalHeaderBytes64 : kPEOptionalHeaderBytes32);
  if (opt.empty()) return Fail(why, "the optional header is cut");
  opt.U32(kOptEntry, &h.EntryPoint);
  if (h.Is64) {
    opt.U64(kOptImageBase64, &h.ImageBase);
  } else {
    uint32_t base = 0;
    opt.U32(kOptImageBase32, &base);
    h.ImageBase = base;
  }
  opt.U32(kOptSectionAlign, &h.SectionAlignment);
  opt.U32(kOptFileAlign, &h.FileAlignment);
  opt.U32(kOptSizeOfImage, &h.SizeOfImage);
  opt.U32(kOptSizeOfHeaders, &h.SizeOfHeaders);
  uint32_t count = 0;
  opt.U32(h.Is64 ? kOptRvaCount64 : kOptRvaCount32, &count);
  // The count comes from the file; without the cap a larger one would write past Dirs.
  h.DirCount = std::min(count, kPEMaxDirectories);
  const uint64_t dirs = h.Is64 ? kOptDirs64 : kOptDirs32;
  for (uint32_t i = 0; i < h.DirCount; ++i) {
    // Each directory takes 8 bytes: in PE32, index 5 has its RVA at 96 + 40 = 136 and its size at
    // 140.
    opt.U32(dirs + 8ull * i, &h.Dirs[i].Rva);
    opt.U32(dirs + 8ull * i + 4, &h.Dirs[i].Size);
  }
  return true;
}

}  // namespace

bool ReadPEHeaders(ByteView file, TPEHeaders* headers, std::string* why) {
  TPEHeaders h;
  const bool ok = ReadHeaders(file, h, why);
  *headers = ok ? h : TPEHeaders();
  return ok;
}

bool ReadPESections(ByteView file, const TPEHeaders& h, uint32_t maxSections, std::vector<TPESection>* sections,
                    std::string* why) {
  sections->clear();
  const uint32_t n = h.NumberOfSections;
  if (n > maxSections) return Fail(why, std::to_string(n) + " sections, more than " + std::to_string(maxSections));
  // An empty view is also what zero sections give, so the next test counts it as a failure only
  // when n is not 0.
  ByteView table = file.Sub(h.SectionTableOffset(), kPESectionHeaderBytes * n);
  if (n != 0 && table.empty()) return Fail(why, "the section table runs past the end of the file");
  sections->reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t o = kPESectionHeaderBytes * i;
    TPESection s;
    const std::string raw = table.Str(o, 8);
    // A name that fills all 8 bytes has no zero; find then answers npos and substr keeps the whole
    // field.
    s.Name = raw.substr(0, raw.find('\0'));
    table.U32(o + kSecVirtualSize, &s.VirtualSize);
    table.U32(o + kSecVirtualAddress, &s.VirtualAddress);
    table.U32(o + kSecRawSize, &s.SizeOfRawData);
    table.U32(o + kSecRawPointer, &s.PointerToRawData);
    table.U32(o + kSecCharacteristics, &s.Characteristics);
    sections->push_back(std::move(s));
  }
  return true;
}

int FindPESectionByRva(const std::vector<TPESection>& sections, uint64_t rva, TPEExtent extent) {
  for (size_t i = 0; i < sections.size(); ++i) {
    const TPESection& s = sections[i];
    const uint64_t size = extent == TPEExtent::kVirtual ? s.VirtualSize : s.SpanBytes();
    // The end is exclusive: a section at 0x1000 with size 0x200 holds 0x11FF but not 0x1200, and
    // one of size 0 holds nothing.
    if (s.VirtualAddress <= rva && rva < uint64_t{s.VirtualAddress} + size) return static_cast<int>(i);
  }
  return -1;
}

// The RVA must not lie below the section's start, or the subtraction wraps. RVA 0x2010 in a
// section at 0x2000 with raw data at 0x400 gives 0x410. The raw size is not consulted, so the
// caller must still bound its read.
uint64_t PESectionRvaToOffset(const TPESection& section, uint64_t rva) {
  return rva - section.VirtualAddress + section.PointerToRawData;
}

bool WalkPERelocations(ByteView data, const TPERelocVisit& visit, std::string* why) {
  uint64_t off = 0;
  while (InBounds(data.size(), off, kRelocBlockHeader)) {
    uint32_t page = 0, blockSize = 0;
    data.U32(off, &page);
    data.U32(off + 4, &blockSize);
    // Checked before any entry is read, so the inner loop stays within this block and off moves on
    // by at least 8.
    if (blockSize < kRelocBlockHeader || !InBounds(data.size(), off, blockSize))
      return Fail(why, "relocation block at +" + std::to_string(off) + " has size " + std::to_string(blockSize));
    // Rounds down: a block of 13 bytes has 5 after its header, which makes 2 entries and leaves
    // the odd byte unread.
    const uint64_t entries = (blockSize - kRelocBlockHeader) / 2;
    for (uint64_t i = 0; i < entries; ++i) {
      uint16_t e = 0;
      data.U16(off + kRelocBlockHeader + 2 * i, &e);
      // An entry of 0x3A10 splits into type 3 and page offset 0xA10.
      if (!visit(page, static_cast<uint16_t>(e >> 12), static_cast<uint16_t>(e & 0x0FFF))) return false;
    }
    off += blockSize;
  }
  return true;
}

}  // namespace ytk
