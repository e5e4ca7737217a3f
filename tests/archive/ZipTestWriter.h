// ZIPs written field by field: one deflated member copied many times (the shape of the archives
// that hand out the same data again and again), and stored members with chosen extra fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <utility>
#include <vector>

#include "archive/Deflate.h"
#include "core/runtime/ByteView.h"

namespace ytktest {

// A local header of a member Name (no data), written by VersionNeeded with Method, ExtraLength
// bytes of extra field to follow the name.
inline void PutZipLocalHeader(std::string& out, uint16_t versionNeeded, uint16_t method, uint32_t crc, uint32_t packedSize,
                              uint32_t size, const std::string& name, uint16_t extraLength) {
  using ytk::PutU16;
  using ytk::PutU32;
  PutU32(out, 0x04034b50);
  PutU16(out, versionNeeded);
  PutU16(out, 0);           // flags
  PutU16(out, method);      // 0 stored, 8 deflate
  PutU32(out, 0x00210000);  // time 0, date 1980-01-01
  PutU32(out, crc);
  PutU32(out, packedSize);
  PutU32(out, size);
  PutU16(out, static_cast<uint16_t>(name.size()));
  PutU16(out, extraLength);
  out += name;
}

// A central header of a member Name whose local header is at Local, with Extra as its extra field.
inline void PutZipCentralHeader(std::string& out, uint16_t version, uint16_t method, uint32_t crc, uint32_t packedSize,
                                uint32_t size, const std::string& name, const std::string& extra, uint32_t local) {
  using ytk::PutU16;
  using ytk::PutU32;
  PutU32(out, 0x02014b50);
  PutU16(out, version);  // made by
  PutU16(out, version);  // needed
  PutU16(out, 0);
  PutU16(out, method);
  PutU32(out, 0x00210000);
  PutU32(out, crc);
  PutU32(out, packedSize);
  PutU32(out, size);
  PutU16(out, static_cast<uint16_t>(name.size()));
  PutU16(out, static_cast<uint16_t>(extra.size()));
  out += std::string(10, '\0');  // comment, disk, attributes
  PutU32(out, local);
  out += name + extra;
}

// The whole archive: the local records, the central directory of Count entries and its end.
inline std::string ZipOf(const std::string& body, const std::string& central, size_t count) {
  using ytk::PutU16;
  using ytk::PutU32;
  std::string eocd;
  PutU32(eocd, 0x06054b50);
  PutU32(eocd, 0);  // disks
  PutU16(eocd, static_cast<uint16_t>(count));
  PutU16(eocd, static_cast<uint16_t>(count));
  PutU32(eocd, static_cast<uint32_t>(central.size()));
  PutU32(eocd, static_cast<uint32_t>(body.size()));
  PutU16(eocd, 0);
  return body + central + eocd;
}

// Count entries "m0000.bin", "m0001.bin", ... of the raw deflate stream Packed (Size bytes
// with checksum Crc when inflated). Each entry has its own local header and copy of the data,
// or (Shared) every central entry points at the first one's.
inline std::string ZipOfCopies(const std::string& packed, uint32_t crc, uint32_t size, int count, bool shared) {
  std::string body, central;
  for (int i = 0; i < count; ++i) {
    char buf[24];  // any int fits
    std::snprintf(buf, sizeof buf, "m%04d.bin", i);
    const std::string name = buf;
    const uint32_t local = shared ? 0 : static_cast<uint32_t>(body.size());
    if (i == 0 || !shared) {
      PutZipLocalHeader(body, 20, 8, crc, static_cast<uint32_t>(packed.size()), size, name, 0);
      body += packed;
    }
    PutZipCentralHeader(central, 20, 8, crc, static_cast<uint32_t>(packed.size()), size, name, "", local);
  }
  return ZipOf(body, central, static_cast<size_t>(count));
}

// Stored members (name, bytes), each local header carrying LocalExtra and each central one
// CentralExtra as the extra field, as writers that pad or align these fields write them.
inline std::string ZipOfStoredWithExtra(const std::vector<std::pair<std::string, std::string>>& members,
                                        const std::string& localExtra, const std::string& centralExtra) {
  std::string body, central;
  for (const auto& [name, data] : members) {
    const uint32_t crc = ytk::archive::Crc32(ytk::ByteView(data));
    const uint32_t local = static_cast<uint32_t>(body.size());
    const uint32_t size = static_cast<uint32_t>(data.size());
    PutZipLocalHeader(body, 10, 0, crc, size, size, name, static_cast<uint16_t>(localExtra.size()));
    body += localExtra + data;
    PutZipCentralHeader(central, 10, 0, crc, size, size, name, centralExtra, local);
  }
  return ZipOf(body, central, members.size());
}

}  // namespace ytktest
