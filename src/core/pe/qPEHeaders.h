// The one reader of PE headers (PE32 and PE32+): signature, file header, optional header, data
// directories and section table, over a bounded view. The file-image loader (core/pe/qPELoader) and
// the in-memory mapper (engine/unpack/DLLUnit) both read through it and add their own rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

constexpr uint16_t kPEMagic32 = 0x10B;
constexpr uint16_t kPEMagic64 = 0x20B;
constexpr uint16_t kPEMachineI386 = 0x14C;
constexpr uint16_t kPEMachineAmd64 = 0x8664;
constexpr uint16_t kPEFileDll = 0x2000;
// Signature (4) + file header (20): where the optional header starts.
constexpr uint64_t kPEFileHeaderEnd = 24;
// The optional header's fixed part with all 16 directories.
constexpr uint64_t kPEOptionalHeaderBytes32 = 224;
constexpr uint64_t kPEOptionalHeaderBytes64 = 240;
constexpr uint64_t kPESectionHeaderBytes = 40;
constexpr uint32_t kPEMaxDirectories = 16;

// Data directory indexes.
constexpr int kPEDirExport = 0;
constexpr int kPEDirImport = 1;
constexpr int kPEDirException = 3;
constexpr int kPEDirBaseReloc = 5;
constexpr int kPEDirTls = 9;

// Section characteristics.
constexpr uint32_t kPESectionExecute = 0x20000000;
constexpr uint32_t kPESectionRead = 0x40000000;
constexpr uint32_t kPESectionWrite = 0x80000000;
constexpr uint32_t kPESectionNotCached = 0x04000000;

struct TPEDataDir {
  uint32_t Rva = 0;
  uint32_t Size = 0;
};

// One 40-byte section header.
struct TPESection {
  std::string Name;  // the 8-byte field up to its first zero byte, as stored
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
  uint32_t Characteristics = 0;
  // Bytes a mapping takes from the file: min(VirtualSize, SizeOfRawData), or SizeOfRawData when
  // VirtualSize is 0 (some linkers leave it so).
  uint32_t CopyBytes() const;
  // Bytes the section occupies when mapped: max(VirtualSize, SizeOfRawData).
  uint32_t SpanBytes() const;
};

struct TPEHeaders {
  bool HasDosMagic = false;  // "MZ" at offset 0 (the file-image loader does not ask for it)
  uint32_t LfaNew = 0;
  uint16_t Machine = 0;
  uint16_t NumberOfSections = 0;
  uint16_t SizeOfOptionalHeader = 0;
  uint16_t Characteristics = 0;
  uint16_t Magic = 0;
  bool Is64 = false;
  uint32_t EntryPoint = 0;
  uint64_t ImageBase = 0;
  uint32_t SectionAlignment = 0;
  uint32_t FileAlignment = 0;
  uint32_t SizeOfImage = 0;
  uint32_t SizeOfHeaders = 0;
  uint32_t DirCount = 0;  // NumberOfRvaAndSizes, at most kPEMaxDirectories
  TPEDataDir Dirs[kPEMaxDirectories];

  // Signature, file header and the optional header's fixed part (248 or 264 bytes).
  uint64_t NtHeadersBytes() const;
  // Where the section table starts: located by the file's SizeOfOptionalHeader, whatever the
  // optional header's kind.
  uint64_t SectionTableOffset() const;
  // RVA and size of a data directory; zero for an index past DirCount.
  TPEDataDir Dir(int index) const;
};

// Reads the headers at e_lfanew. False, with Why and Headers empty, when e_lfanew or a header lies outside the
// file (64-bit arithmetic: an e_lfanew near 4 GiB cannot wrap), the signature is not "PE\0\0",
// or the optional header is neither PE32 nor PE32+ or is cut. The directories are read from the
// optional header's fixed part, as many as NumberOfRvaAndSizes says, at most 16.
bool ReadPEHeaders(ByteView file, TPEHeaders* headers, std::string* why);

// Reads the NumberOfSections headers of the table. False, with Why and no sections, when there
// are more than maxSections or the table runs past the end of the file.
bool ReadPESections(ByteView file, const TPEHeaders& headers, uint32_t maxSections,
                    std::vector<TPESection>* sections, std::string* why);

// Which size of a section counts when an RVA is looked up.
enum class TPEExtent {
  kVirtual,  // VirtualAddress <= RVA < VirtualAddress + VirtualSize (a file image's rule)
  kMapped,   // the same with SpanBytes (a mapped image's rule)
};
// Index of the first section, in table order, holding the RVA; -1 when none. The end is summed
// in 64 bits, so a section near the top of the address space holds no RVA past it.
int FindPESectionByRva(const std::vector<TPESection>& sections, uint64_t rva, TPEExtent extent);
// File offset of an RVA in a section: RVA - VirtualAddress + PointerToRawData, in 64 bits.
uint64_t PESectionRvaToOffset(const TPESection& section, uint64_t rva);

// Base relocation entry types.
constexpr uint16_t kPERelocAbsolute = 0;  // padding
constexpr uint16_t kPERelocHighLow = 3;
constexpr uint16_t kPERelocDir64 = 10;

// One relocation entry: the page RVA of its block, its type (the high 4 bits) and its offset in
// the page (the low 12). Answering false stops the walk.
using TPERelocVisit = std::function<bool(uint32_t pageRva, uint16_t type, uint16_t offset)>;
// Walks the relocation blocks held in Data (the directory's bytes); bytes too few for another
// block header end it. False, with Why, at a block shorter than its 8-byte header or running past
// Data (a size below 8 would otherwise never move on); false, Why untouched, when Visit stops it.
// The entries before either were visited.
bool WalkPERelocations(ByteView data, const TPERelocVisit& visit, std::string* why);

}  // namespace ytk
