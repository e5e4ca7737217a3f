// The shared body of the RAR decoder fuzz targets. The first three bytes pick the item's size
// (bytes 0-1, in units of 64), the window (low half of byte 2) and where the stream is cut into
// two items of one solid stream (high half, 0 for one item); the rest is the packed stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/RarUnpack.h"

// With Ppm the stream's first block is always a PPMd one.
inline void FuzzRarUnpack(const uint8_t* data, size_t size, uint32_t unpVer, bool ppm = false) {
  using namespace ytk::archive;
  if (size < 4) return;
  std::vector<uint8_t> copy;
  if (ppm && !(data[3] & 0x80)) {
    copy.assign(data, data + size);
    copy[3] |= 0x80;
    data = copy.data();
  }
  const uint64_t unpSize = ((uint64_t{data[0]} << 8) | data[1]) * 64;
  const uint64_t packed = size - 3;
  const uint64_t cut = packed * (data[2] >> 4) / 16;
  RarViewInput in(ytk::ByteView(data, size));
  // Kept between inputs, as the library keeps one per archive: the PPMd model's memory (up to
  // 256 MiB) is allocated once. Each input starts with a non-solid item, so no state carries.
  static RarUnpacker u(7);
  RarEntry e;
  e.unpVer = unpVer;
  e.method = kRarMethodStored + 3;
  e.dictBytes = (128u << 10) << (data[2] & 15);
  e.unpSize = unpSize;
  e.dataOffset = 3;
  e.packSize = cut ? cut : packed;
  NullSink out;
  u.Decode(in, e, out);
  if (out.count > unpSize) __builtin_trap();
  if (cut) {
    e.solid = true;
    e.dataOffset = 3 + cut;
    e.packSize = packed - cut;
    NullSink more;
    u.Decode(in, e, more);
    if (more.count > unpSize) __builtin_trap();
  }
}
