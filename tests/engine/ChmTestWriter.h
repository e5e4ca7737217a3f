// Builds compiled help containers for the tests: the layout of the help compiler (version 3
// header, one directory level of 4096-byte listing chunks, the "::DataSpace" files) with
// hooks to damage single fields, and an optional LZX section from the test compressor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/LzxTestEncoder.h"
#include "core/runtime/ByteView.h"

namespace ytktest {

struct ChmEntry {
  std::string name;
  uint32_t section = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string raw;  // when set, the entry's bytes as they stand (for damaged entries)
};

struct ChmLayout {
  // Files of the uncompressed section, stored one after the other.
  std::vector<std::pair<std::string, std::string>> plainFiles;
  // Files of the LZX section, concatenated and compressed with `lzx`.
  std::vector<std::pair<std::string, std::string>> lzxFiles;
  LzxEncodeOptions lzx;
  uint32_t windowCode = 0;        // 0: from lzx.windowBits
  uint32_t resetIntervalUnits = 0;  // 0: from lzx.resetInterval
  std::string controlKind = "LZXC";
  // Extra directory entries, and entries of further chunks (one vector per chunk).
  std::vector<ChmEntry> extraEntries;
  std::vector<std::vector<ChmEntry>> extraChunks;
  // Values written instead of the computed ones (0 = computed).
  uint64_t resetTableUncompressed = 0;
  uint64_t resetTableCompressed = 0;
  // Further LZX sections ("Shared2", "Shared3", ...: sections 2, 3, ...) whose content, control
  // data and reset table entries name those of the first LZX section.
  uint32_t sharedSections = 0;
};

namespace chmw {

inline void Enc(std::string& out, uint64_t v) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>(v & 0x7F);
    v >>= 7;
  } while (v);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(tmp[i] | (i ? 0x80 : 0)));
}

inline std::string EntryBytes(const ChmEntry& e) {
  if (!e.raw.empty()) return e.raw;
  std::string s;
  Enc(s, e.name.size());
  s += e.name;
  Enc(s, e.section);
  Enc(s, e.offset);
  Enc(s, e.length);
  return s;
}

inline void Guid(std::string& out, uint32_t a, uint16_t b, uint16_t c, const char* rest8) {
  ytk::PutU32(out, a);
  ytk::PutU16(out, b);
  ytk::PutU16(out, c);
  out.append(rest8, 8);
}

inline std::string Utf16Name(const std::string& ascii) {
  std::string s;
  ytk::PutU16(s, static_cast<uint16_t>(ascii.size()));
  for (char c : ascii) ytk::PutU16(s, static_cast<uint8_t>(c));
  ytk::PutU16(s, 0);
  return s;
}

constexpr uint32_t kChunk = 4096;

}  // namespace chmw

// The container's bytes. *lzxStream (optional) receives the compressed section.
inline std::string BuildChm(const ChmLayout& layout, std::string* lzxStream = nullptr) {
  using namespace chmw;
  const std::string storage = "::DataSpace/Storage/MSCompressed/";
  std::string content;  // section 0
  std::vector<ChmEntry> entries;
  auto addPlain = [&](const std::string& name, const std::string& bytes) {
    entries.push_back({name, 0, content.size(), bytes.size(), ""});
    content += bytes;
  };
  // Name list: length in 16-bit words, count, then the names.
  std::string names = Utf16Name("Uncompressed") + Utf16Name("MSCompressed");
  for (uint32_t k = 0; k < layout.sharedSections; ++k) names += Utf16Name("Shared" + std::to_string(k + 2));
  std::string list;
  ytk::PutU16(list, static_cast<uint16_t>((4 + names.size()) / 2));
  ytk::PutU16(list, static_cast<uint16_t>(2 + layout.sharedSections));
  list += names;
  addPlain("::DataSpace/NameList", list);
  for (const auto& f : layout.plainFiles) addPlain(f.first, f.second);

  std::string plain;
  for (const auto& f : layout.lzxFiles) {
    entries.push_back({f.first, 1, plain.size(), f.second.size(), ""});
    plain += f.second;
  }
  if (plain.empty()) plain = std::string(1, '\0');
  LzxEncoded enc = LzxEncode(plain, layout.lzx);
  if (lzxStream) *lzxStream = enc.stream;
  std::string control;
  ytk::PutU32(control, 6);
  control += layout.controlKind;
  ytk::PutU32(control, 2);
  ytk::PutU32(control, layout.resetIntervalUnits ? layout.resetIntervalUnits : layout.lzx.resetInterval / 32768);
  ytk::PutU32(control, layout.windowCode ? layout.windowCode : (1u << layout.lzx.windowBits) / 32768);
  ytk::PutU32(control, 2);
  ytk::PutU32(control, 0);
  addPlain(storage + "ControlData", control);
  std::string span;
  ytk::PutU64(span, plain.size());
  addPlain(storage + "SpanInfo", span);
  std::string table;
  ytk::PutU32(table, 2);
  ytk::PutU32(table, static_cast<uint32_t>(enc.frameOffsets.size()));
  ytk::PutU32(table, 8);
  ytk::PutU32(table, 0x28);
  ytk::PutU64(table, layout.resetTableUncompressed ? layout.resetTableUncompressed : plain.size());
  ytk::PutU64(table, layout.resetTableCompressed ? layout.resetTableCompressed : enc.stream.size());
  ytk::PutU64(table, 0x8000);
  for (uint64_t o : enc.frameOffsets) ytk::PutU64(table, o);
  addPlain(storage + "Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable", table);
  addPlain(storage + "Content", enc.stream);
  const size_t lzxStorageFiles = 4;  // ControlData, SpanInfo, ResetTable, Content
  const std::vector<ChmEntry> own(entries.end() - lzxStorageFiles, entries.end());
  for (uint32_t k = 0; k < layout.sharedSections; ++k) {
    for (ChmEntry e : own) {
      e.name.replace(0, storage.size(), "::DataSpace/Storage/Shared" + std::to_string(k + 2) + "/");
      entries.push_back(e);
    }
  }
  for (const ChmEntry& e : layout.extraEntries) entries.push_back(e);

  // Listing chunks: the entries (as many chunks as they need), then free space, the entry count
  // in the last two bytes.
  std::vector<std::vector<ChmEntry>> chunks(1);
  size_t used = 0;
  for (const ChmEntry& e : entries) {
    const size_t n = EntryBytes(e).size();
    if (used + n > kChunk - 22 && !chunks.back().empty()) {
      chunks.emplace_back();
      used = 0;
    }
    chunks.back().push_back(e);
    used += n;
  }
  for (const auto& c : layout.extraChunks) chunks.push_back(c);
  std::string dir;
  for (size_t i = 0; i < chunks.size(); ++i) {
    std::string body;
    for (const ChmEntry& e : chunks[i]) body += EntryBytes(e);
    std::string chunk = "PMGL";
    ytk::PutU32(chunk, static_cast<uint32_t>(kChunk - 20 - body.size()));
    ytk::PutU32(chunk, 0);
    ytk::PutU32(chunk, i == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i - 1));
    ytk::PutU32(chunk, i + 1 < chunks.size() ? static_cast<uint32_t>(i + 1) : 0xFFFFFFFFu);
    chunk += body;
    chunk.resize(kChunk - 2, '\0');
    ytk::PutU16(chunk, static_cast<uint16_t>(chunks[i].size()));
    dir += chunk;
  }
  const uint64_t hs0 = 0x60, hs1 = 0x78, dirLen = 0x54 + dir.size(), contentAt = hs1 + dirLen;
  std::string f = "ITSF";
  ytk::PutU32(f, 3);
  ytk::PutU32(f, 0x60);
  ytk::PutU32(f, 1);
  ytk::PutU32(f, 0x12345678);  // timestamp
  ytk::PutU32(f, 0x409);
  Guid(f, 0x7C01FD10, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
  Guid(f, 0x7C01FD11, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
  ytk::PutU64(f, hs0);
  ytk::PutU64(f, 0x18);
  ytk::PutU64(f, hs1);
  ytk::PutU64(f, dirLen);
  ytk::PutU64(f, contentAt);
  // Header section 0.
  ytk::PutU32(f, 0x1FE);
  ytk::PutU32(f, 0);
  ytk::PutU64(f, contentAt + content.size());
  ytk::PutU64(f, 0);
  // Directory header.
  f += "ITSP";
  ytk::PutU32(f, 1);
  ytk::PutU32(f, 0x54);
  ytk::PutU32(f, 0x0A);
  ytk::PutU32(f, kChunk);
  ytk::PutU32(f, 2);  // density
  ytk::PutU32(f, 1);  // depth
  ytk::PutU32(f, 0xFFFFFFFFu);  // no index chunk
  ytk::PutU32(f, 0);
  ytk::PutU32(f, static_cast<uint32_t>(chunks.size() - 1));
  ytk::PutU32(f, 0xFFFFFFFFu);
  ytk::PutU32(f, static_cast<uint32_t>(chunks.size()));
  ytk::PutU32(f, 0x409);
  Guid(f, 0x5D02926A, 0x212E, 0x11D0, "\x9D\xF9\x00\xA0\xC9\x22\xE6\xEC");
  ytk::PutU32(f, 0x54);
  for (int i = 0; i < 3; ++i) ytk::PutU32(f, 0xFFFFFFFFu);
  f += dir;
  f += content;
  return f;
}

// Offset of the first occurrence of `what` in the container (for patching fields).
inline size_t FindIn(const std::string& hay, const std::string& what) { return hay.find(what); }

}  // namespace ytktest
