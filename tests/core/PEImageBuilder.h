// Builds small PE32 and PE32+ file images for the loader tests: sections, import and export
// directories and relocation blocks, with every field at its standard offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytktest {

inline void SetLE(std::string& s, uint64_t off, uint64_t v, int bytes) {
  if (s.size() < off + bytes) s.resize(off + bytes, '\0');
  for (int i = 0; i < bytes; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint64_t GetLE(const std::string& s, uint64_t off, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<uint8_t>(s[off + i])} << (8 * i);
  return v;
}

class PEImageBuilder {
 public:
  static constexpr uint32_t kLfaNew = 0x80;
  static constexpr uint32_t kHeaderBytes = 0x400;

  PEImageBuilder(bool is64, uint64_t imageBase) : is64_(is64), imageBase_(imageBase) {}

  // Section i lives at RVA 0x1000 + 0x10000 * i, so its contents may know their RVA up front.
  static uint32_t SectionRva(int i) { return 0x1000u + 0x10000u * static_cast<uint32_t>(i); }

  // Initialised, readable data unless Characteristics say otherwise (0x60000020: code).
  int AddSection(const std::string& name, const std::string& content, uint32_t virtualSize = 0,
                 uint32_t characteristics = 0x40000040) {
    sections_.push_back(
        {name, content, virtualSize ? virtualSize : static_cast<uint32_t>(content.size()), characteristics});
    return static_cast<int>(sections_.size()) - 1;
  }
  void SetDirectory(int index, uint32_t rva, uint32_t size) {
    dirs_[index][0] = rva;
    dirs_[index][1] = size;
  }
  uint32_t OptionalHeaderSize() const { return is64_ ? 240 : 224; }
  // File offset of section i's data in the built image.
  uint32_t RawOffset(int i) const {
    uint32_t off = kHeaderBytes;
    for (int k = 0; k < i; ++k) off += Round(static_cast<uint32_t>(sections_[k].content.size()));
    return off;
  }

  std::string Build() const {
    std::string img(kHeaderBytes, '\0');
    img[0] = 'M';
    img[1] = 'Z';
    SetLE(img, 60, kLfaNew, 4);
    const uint64_t pe = kLfaNew;
    img.replace(pe, 4, std::string("PE\0\0", 4));
    SetLE(img, pe + 4, is64_ ? 0x8664 : 0x14C, 2);
    SetLE(img, pe + 6, sections_.size(), 2);
    SetLE(img, pe + 20, OptionalHeaderSize(), 2);
    SetLE(img, pe + 22, is64_ ? 0x22 : 0x102, 2);
    const uint64_t opt = pe + 24;
    SetLE(img, opt, is64_ ? 0x20B : 0x10B, 2);
    if (is64_) {
      SetLE(img, opt + 24, imageBase_, 8);
    } else {
      SetLE(img, opt + 28, imageBase_, 4);
    }
    SetLE(img, opt + 32, 0x1000, 4);  // section alignment
    SetLE(img, opt + 36, 0x200, 4);   // file alignment
    SetLE(img, opt + 60, kHeaderBytes, 4);
    SetLE(img, opt + (is64_ ? 108 : 92), 16, 4);
    const uint64_t dirs = opt + (is64_ ? 112 : 96);
    for (int i = 0; i < 16; ++i) {
      SetLE(img, dirs + 8 * i, dirs_[i][0], 4);
      SetLE(img, dirs + 8 * i + 4, dirs_[i][1], 4);
    }
    const uint64_t table = opt + OptionalHeaderSize();
    for (size_t i = 0; i < sections_.size(); ++i) {
      const uint64_t h = table + 40 * i;
      std::string name = sections_[i].name.substr(0, 8);
      img.replace(h, name.size(), name);
      SetLE(img, h + 8, sections_[i].virtualSize, 4);
      SetLE(img, h + 12, SectionRva(static_cast<int>(i)), 4);
      SetLE(img, h + 16, Round(static_cast<uint32_t>(sections_[i].content.size())), 4);
      SetLE(img, h + 20, RawOffset(static_cast<int>(i)), 4);
      SetLE(img, h + 36, sections_[i].characteristics, 4);
    }
    for (size_t i = 0; i < sections_.size(); ++i) {
      std::string data = sections_[i].content;
      data.resize(Round(static_cast<uint32_t>(data.size())), '\0');
      img += data;
    }
    return img;
  }

  bool is64() const { return is64_; }

 private:
  static uint32_t Round(uint32_t n) { return (n + 0x1FF) & ~0x1FFu; }
  struct Section {
    std::string name;
    std::string content;
    uint32_t virtualSize;
    uint32_t characteristics;
  };
  bool is64_;
  uint64_t imageBase_;
  std::vector<Section> sections_;
  uint32_t dirs_[16][2] = {};
};

// One imported function: by name (ordinal 0) or by ordinal.
struct ImportRef {
  std::string name;
  uint16_t ordinal = 0;
};
struct ImportDll {
  std::string dll;
  std::vector<ImportRef> refs;
  bool bound = false;  // time-date stamp set, address table full of addresses
};

// An import directory placed at `rva`: descriptors, lookup and address tables, hint/name records.
inline std::string BuildImports(uint32_t rva, bool is64, const std::vector<ImportDll>& dlls,
                                uint32_t* dirSize) {
  const uint32_t thunk = is64 ? 8 : 4;
  std::string s((dlls.size() + 1) * 20, '\0');
  *dirSize = static_cast<uint32_t>(s.size());
  for (size_t d = 0; d < dlls.size(); ++d) {
    const ImportDll& dll = dlls[d];
    const uint32_t lookup = static_cast<uint32_t>(s.size());
    s.resize(s.size() + (dll.refs.size() + 1) * thunk, '\0');
    const uint32_t iat = static_cast<uint32_t>(s.size());
    s.resize(s.size() + (dll.refs.size() + 1) * thunk, '\0');
    for (size_t r = 0; r < dll.refs.size(); ++r) {
      uint64_t entry;
      if (dll.refs[r].name.empty()) {
        entry = (is64 ? (1ull << 63) : (1ull << 31)) | dll.refs[r].ordinal;
      } else {
        entry = rva + s.size();
        s += std::string("\x01\x00", 2) + dll.refs[r].name + '\0';
        if (s.size() % 2) s += '\0';
      }
      SetLE(s, lookup + thunk * r, entry, thunk);
      // A bound file's address table holds addresses, not names.
      SetLE(s, iat + thunk * r, dll.bound ? 0x77001000 + r * 16 : entry, thunk);
    }
    const uint32_t name = rva + static_cast<uint32_t>(s.size());
    s += dll.dll + '\0';
    const uint64_t desc = 20 * d;
    SetLE(s, desc, rva + lookup, 4);
    SetLE(s, desc + 4, dll.bound ? 0x12345678 : 0, 4);
    SetLE(s, desc + 12, name, 4);
    SetLE(s, desc + 16, rva + iat, 4);
  }
  return s;
}

// One export: code at `rva`, or a forwarder text when `forwarder` is set.
struct ExportDef {
  std::string name;
  uint32_t rva = 0;
  std::string forwarder;
};

// An export directory placed at `rva` holding all its tables and texts (as linkers lay it out).
inline std::string BuildExports(uint32_t rva, const std::string& dllName,
                                const std::vector<ExportDef>& exports) {
  const uint32_t n = static_cast<uint32_t>(exports.size());
  std::string s(40, '\0');
  const uint32_t funcs = 40, names = funcs + 4 * n, ords = names + 4 * n;
  s.resize(ords + 2 * n, '\0');
  SetLE(s, 12, rva + s.size(), 4);
  s += dllName + '\0';
  SetLE(s, 16, 1, 4);
  SetLE(s, 20, n, 4);
  SetLE(s, 24, n, 4);
  SetLE(s, 28, rva + funcs, 4);
  SetLE(s, 32, rva + names, 4);
  SetLE(s, 36, rva + ords, 4);
  for (uint32_t i = 0; i < n; ++i) {
    SetLE(s, names + 4 * i, rva + s.size(), 4);
    s += exports[i].name + '\0';
    SetLE(s, ords + 2 * i, i, 2);
    if (exports[i].forwarder.empty()) {
      SetLE(s, funcs + 4 * i, exports[i].rva, 4);
    } else {
      SetLE(s, funcs + 4 * i, rva + s.size(), 4);
      s += exports[i].forwarder + '\0';
    }
  }
  return s;
}

// Relocation blocks: per page RVA a list of (type << 12 | offset) entries.
struct RelocBlock {
  uint32_t pageRva;
  std::vector<uint16_t> entries;
  uint32_t sizeOverride = 0;  // 0: the true size
};

inline std::string BuildRelocs(const std::vector<RelocBlock>& blocks) {
  std::string s;
  for (const RelocBlock& b : blocks) {
    ytk::PutU32(s, b.pageRva);
    ytk::PutU32(s, b.sizeOverride ? b.sizeOverride : static_cast<uint32_t>(8 + 2 * b.entries.size()));
    for (uint16_t e : b.entries) ytk::PutU16(s, e);
  }
  return s;
}

}  // namespace ytktest
