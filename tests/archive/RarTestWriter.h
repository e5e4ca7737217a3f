// A test-side writer of small RAR 4 and RAR 5 archives with stored entries (and entries marked
// compressed or encrypted, whose data is only filler), built field by field with their checksums.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/Deflate.h"
#include "core/runtime/ByteView.h"

namespace ytktest {

struct RarItem {
  RarItem(std::string n = "", std::string d = "") : name(std::move(n)), data(std::move(d)) {}
  std::string name;  // RAR 4: OEM bytes (or ANSI part with unicode); RAR 5: UTF-8
  std::string data;
  bool dir = false;
  bool encrypted = false;
  bool compressed = false;      // method 3: data is not stored
  bool oldFormat = false;       // compressed by a format not decoded (a later RAR 4 version; RAR 7's)
  bool splitAfter = false;      // continued in the next volume
  std::u16string unicode;       // RAR 4: also store this Unicode name
  uint64_t unpSizeOverride = 0; // stated unpacked size, when not the data's size
  bool badCrc = false;          // the stated data checksum is wrong
  std::string packed;           // RAR 4: a compressed stream of Data, stored in its place
  uint8_t unpVer = 29;          // RAR 4: the unpack version of Packed
};

inline uint32_t TestCrc(const std::string& s) {
  return ytk::archive::Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// RAR 4's Unicode name: high byte 0, then every character as a full 16-bit value.
inline std::string EncodeRar4Unicode(const std::u16string& w) {
  std::string out(1, '\0');
  for (size_t i = 0; i < w.size(); ++i) {
    if (i % 4 == 0) out += static_cast<char>(0xAA);
    out += static_cast<char>(w[i] & 0xFF);
    out += static_cast<char>(w[i] >> 8);
  }
  return out;
}

inline std::string Rar4Block(uint8_t type, uint16_t flags, const std::string& fields, const std::string& data = "") {
  std::string h;
  h += static_cast<char>(type);
  ytk::PutU16(h, flags);
  ytk::PutU16(h, static_cast<uint16_t>(fields.size() + 7));
  h += fields;
  std::string out;
  ytk::PutU16(out, static_cast<uint16_t>(TestCrc(h) & 0xFFFF));
  return out + h + data;
}

inline std::string Rar4(const std::vector<RarItem>& items, uint16_t mainFlags = 0) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += Rar4Block(0x73, mainFlags, std::string(6, '\0'));
  for (const RarItem& it : items) {
    uint16_t flags = 0x8000;
    if (it.dir) flags |= 0x00E0;
    if (it.encrypted) flags |= 0x0004;
    if (it.splitAfter) flags |= 0x0002;
    std::string name = it.name;
    if (!it.unicode.empty()) {
      flags |= 0x0200;
      name += '\0' + EncodeRar4Unicode(it.unicode);
    }
    uint64_t unp = it.unpSizeOverride ? it.unpSizeOverride : it.data.size();
    if (unp > 0xFFFFFFFFu) flags |= 0x0100;
    const std::string& area = it.packed.empty() ? it.data : it.packed;
    std::string f;
    ytk::PutU32(f, static_cast<uint32_t>(area.size()));
    ytk::PutU32(f, static_cast<uint32_t>(unp));
    f += '\x02';  // Windows
    ytk::PutU32(f, TestCrc(it.data) ^ (it.badCrc ? 1u : 0u));
    ytk::PutU32(f, 0x5A8E4C21);  // 2025-04-14 09:33:02
    f += static_cast<char>(it.oldFormat ? 40 : it.unpVer);
    f += static_cast<char>(it.compressed || !it.packed.empty() ? 0x33 : 0x30);
    ytk::PutU16(f, static_cast<uint16_t>(name.size()));
    ytk::PutU32(f, it.dir ? 0x10 : 0x20);
    if (flags & 0x0100) {
      ytk::PutU32(f, 0);
      ytk::PutU32(f, static_cast<uint32_t>(unp >> 32));
    }
    f += name;
    out += Rar4Block(0x74, flags, f, area);
  }
  out += Rar4Block(0x7B, 0x4000, "");
  return out;
}

inline std::string Vint(uint64_t v) {
  std::string s;
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    s += static_cast<char>(b);
  } while (v);
  return s;
}

inline std::string Rar5Block(uint64_t type, uint64_t flags, const std::string& fields, const std::string& extra = "",
                             const std::string& data = "", uint64_t statedData = 0) {
  std::string h = Vint(type);
  if (!extra.empty()) flags |= 1;
  // File and service headers always carry a data area in RAR 5, of size 0 for a folder.
  if (type == 2 || type == 3 || !data.empty() || statedData) flags |= 2;
  h += Vint(flags);
  if (!extra.empty()) h += Vint(extra.size());
  if (flags & 2) h += Vint(statedData ? statedData : data.size());
  h += fields + extra;
  std::string sized = Vint(h.size()) + h;
  std::string out;
  ytk::PutU32(out, TestCrc(sized));
  return out + sized + data;
}

inline std::string Rar5(const std::vector<RarItem>& items, uint64_t archiveFlags = 0, bool encryptedHeaders = false) {
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  if (encryptedHeaders) return out + Rar5Block(4, 0, Vint(0) + Vint(0) + Vint(15) + std::string(16, 'S'));
  out += Rar5Block(1, 0, Vint(archiveFlags));
  for (const RarItem& it : items) {
    uint64_t unp = it.unpSizeOverride ? it.unpSizeOverride : it.data.size();
    std::string f = Vint((it.dir ? 1 : 0) | 4) + Vint(unp) + Vint(it.dir ? 0x10 : 0x20);
    ytk::PutU32(f, TestCrc(it.data) ^ (it.badCrc ? 1u : 0u));
    // RAR 5 stores "/" between folders, whatever the host.
    std::string name = it.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    f += Vint(it.compressed ? (3u << 7) | (it.oldFormat ? 1u : 0u) : 0) + Vint(0) + Vint(name.size()) + name;
    std::string extra;
    if (it.encrypted) {
      std::string rec = Vint(1) + Vint(0) + Vint(0) + Vint(15) + std::string(16, 's') + std::string(16, 'i');
      extra = Vint(rec.size()) + rec;
    }
    out += Rar5Block(2, it.splitAfter ? 0x10 : 0, f, extra, it.data);
  }
  out += Rar5Block(5, 0, Vint(0));
  return out;
}

}  // namespace ytktest
