// PE file images (PE32 and PE32+) held as they lie on disk: headers, sections, imports, exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"
#include "core/pe/qPEHeaders.h"

namespace ytk {

// One imported DLL with the functions it is asked for by name (ordinal imports are not listed).
struct TImportItem {
  std::string DllName;  // as written in the file
  std::vector<std::string> Functions;
};
using TImportList = std::vector<TImportItem>;

// One named export. A forwarded export's Rva points into the export directory; Forwarder then
// holds the target text ("NTDLL.RtlAllocateHeap").
struct TExportItem {
  std::string Name;
  uint32_t Rva = 0;
  std::string Forwarder;
};
using TExportList = std::vector<TExportItem>;

class TPEImageLoader {
 public:
  TPEImageLoader() = default;

  // Empties the image and the section table; always true.
  bool Reset();
  // Loads a whole file; false (and empty) when it cannot be read or is no PE image.
  bool LoadFromFile(const std::string& fileName);
  // Loads a copy of a buffer; below 100 bytes the answer is false and nothing changes.
  bool LoadFromMemory(const void* buffer, uint64_t length);
  // Fills the section table from the image; false (no sections) when the table is out of bounds
  // or holds more than 1000 entries.
  bool ReadSectionTable();

  // First section holding the RVA, or -1 (also when not loaded).
  int FindSectionByRva(uint32_t rva) const;
  // First section whose trimmed, upper-cased name equals the trimmed, upper-cased `name`; -1 if none.
  int FindSectionByName(const std::string& name) const;
  // RVA - section's VirtualAddress + its PointerToRawData (64-bit, so it cannot wrap).
  uint64_t SectionRvaToOffset(uint32_t rva, int section) const;
  // File offset of an RVA; 0 when the RVA lies in no section.
  uint64_t RvaToOffset(uint32_t rva) const;

  // Applies the base relocations to the image for a load at newBase (HIGHLOW and DIR64 entries).
  // Each call is relative to the header's ImageBase, which it does not change.
  void Relocate(uint64_t newBase);

  // Imported DLLs and their functions by name; false when there is no usable import directory.
  bool GetImportList(TImportList& list) const;
  static void FreeImportList(TImportList& list) { list.clear(); }
  // True when the list holds the DLL and, for it, the function (both compared trimmed, ignoring case).
  static bool IsImported(const TImportList& list, const std::string& dllName,
                         const std::string& functionName);
  // Named exports with their RVAs; false when there is no usable export directory.
  bool GetExportList(TExportList& list) const;

  // A sanity check before addresses found in the image are converted: loaded, a section table,
  // and every section's file data inside the image.
  bool CheckImage() const;

  bool Loaded() const { return loaded_; }
  bool Is64() const { return headers_.Is64; }
  uint32_t LfaNew() const { return headers_.LfaNew; }
  uint64_t ImageBase() const { return headers_.ImageBase; }
  uint16_t Machine() const { return headers_.Machine; }
  uint16_t NumberOfSections() const { return headers_.NumberOfSections; }
  uint16_t SizeOfOptionalHeader() const { return headers_.SizeOfOptionalHeader; }
  const TPEHeaders& Headers() const { return headers_; }
  // RVA and size of a data directory; both 0 when the header has no such entry.
  uint32_t DirectoryRva(int index) const;
  uint32_t DirectorySize(int index) const;
  const std::vector<TPESection>& Sections() const { return sections_; }
  ByteView Image() const { return ByteView(image_.data(), image_.size()); }
  // Signature, file header and optional header as copied from the image (248 or 264 bytes).
  const std::string& NtHeaders() const { return ntHeaders_; }

 private:
  bool LoadImage();
  bool Reject() {
    Reset();
    return false;
  }
  // Zero-terminated text at a file offset, at most kMaxNameBytes; false when unterminated.
  bool ReadName(uint64_t offset, std::string& out) const;

  std::string image_;
  TPEHeaders headers_;
  std::string ntHeaders_;
  std::vector<TPESection> sections_;
  bool loaded_ = false;
};

}  // namespace ytk
