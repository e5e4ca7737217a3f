// ZIPs written field by field: one deflated member copied many times (the shape of the archives
// that hand out the same data again and again), and stored members with chosen extra fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <utility>
#include <vector>

#include "archive/Deflate.h"
#include "core/ByteView.h"

namespace ytktest {

// Count entries "m0000.bin", "m0001.bin", ... of the raw deflate stream Packed (Size bytes
// with checksum Crc when inflated). Each entry has its own local header and copy of the data,
// or (Shared) every central entry points at the first one's.
inline std::string ZipOfCopies(const std::string& packed, uint32_t crc, uint32_t size, int count, bool shared) {
  using ytk::PutU16;
  using ytk::PutU32;
  std::string body, central;
  for (int i = 0; i < count; ++i) {
    char buf[24];  // any int fits
    std::snprintf(buf, sizeof buf, "m%04d.bin", i);
    const std::string name = buf;
    const uint32_t local = shared ? 0 : static_cast<uint32_t>(body.size());
    if (i == 0 || !shared) {
      PutU32(body, 0x04034b50);
      PutU16(body, 20);          // version needed
      PutU16(body, 0);           // flags
      PutU16(body, 8);           // deflate
      PutU32(body, 0x00210000);  // time 0, date 1980-01-01
      PutU32(body, crc);
      PutU32(body, static_cast<uint32_t>(packed.size()));
      PutU32(body, size);
      PutU16(body, static_cast<uint16_t>(name.size()));
      PutU16(body, 0);  // extra length
      body += name;
      body += packed;
    }
    PutU32(central, 0x02014b50);
    PutU16(central, 20);  // made by
    PutU16(central, 20);  // needed
    PutU16(central, 0);
    PutU16(central, 8);
    PutU32(central, 0x00210000);
    PutU32(central, crc);
    PutU32(central, static_cast<uint32_t>(packed.size()));
    PutU32(central, size);
    PutU16(central, static_cast<uint16_t>(name.size()));
    central += std::string(12, '\0');  // extra, comment, disk, attributes
    PutU32(central, local);
    central += name;
  }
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

// Stored members (name, bytes), each local header carrying LocalExtra and each central one
// CentralExtra as the extra field, as writers that pad or align these fields write them.
inline std::string ZipOfStoredWithExtra(const std::vector<std::pair<std::string, std::string>>& members,
                                        const std::string& localExtra, const std::string& centralExtra) {
  using ytk::PutU16;
  using ytk::PutU32;
  std::string body, central;
  for (const auto& [name, data] : members) {
    const uint32_t crc = ytk::archive::Crc32(ytk::ByteView(data));
    const uint32_t local = static_cast<uint32_t>(body.size());
    PutU32(body, 0x04034b50);
    PutU16(body, 10);          // version needed
    PutU16(body, 0);           // flags
    PutU16(body, 0);           // stored
    PutU32(body, 0x00210000);  // time 0, date 1980-01-01
    PutU32(body, crc);
    PutU32(body, static_cast<uint32_t>(data.size()));
    PutU32(body, static_cast<uint32_t>(data.size()));
    PutU16(body, static_cast<uint16_t>(name.size()));
    PutU16(body, static_cast<uint16_t>(localExtra.size()));
    body += name + localExtra + data;
    PutU32(central, 0x02014b50);
    PutU16(central, 10);  // made by
    PutU16(central, 10);  // needed
    PutU16(central, 0);
    PutU16(central, 0);
    PutU32(central, 0x00210000);
    PutU32(central, crc);
    PutU32(central, static_cast<uint32_t>(data.size()));
    PutU32(central, static_cast<uint32_t>(data.size()));
    PutU16(central, static_cast<uint16_t>(name.size()));
    PutU16(central, static_cast<uint16_t>(centralExtra.size()));
    central += std::string(10, '\0');  // comment, disk, attributes
    PutU32(central, local);
    central += name + centralExtra;
  }
  const size_t count = members.size();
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

}  // namespace ytktest
