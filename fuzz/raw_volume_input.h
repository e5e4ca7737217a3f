// The raw-volume fuzz input: a volume given by its size and its non-zero sectors, so that a few
// kilobytes stand for a whole FAT32 or NTFS volume. Layout: the volume's size (64-bit, little
// endian), then any number of 512-byte sectors, each after its number (32-bit). Sectors not
// given read as zeros; a sector given twice takes its last bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "core/runtime/ByteView.h"
#include "core/files/qDirectFileCopy.h"

namespace ytkfuzz {

constexpr uint64_t kSector = 512;
// A terabyte of zeros: large enough for any layout, small enough that no count overflows.
constexpr uint64_t kMaxVolumeBytes = uint64_t{1} << 40;

class TSparseVolume final : public ytk::IVolumeSource {
 public:
  TSparseVolume(const uint8_t* data, size_t size) {
    ytk::ByteView v(data, size);
    if (!v.U64(0, &size_)) size_ = 0;
    if (size_ > kMaxVolumeBytes) size_ = kMaxVolumeBytes;
    for (uint64_t pos = 8; v.Need(pos, 4 + kSector); pos += 4 + kSector) {
      uint32_t n = 0;
      v.U32(pos, &n);
      sectors_[n] = v.Str(pos + 4, kSector);
    }
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t off, void* buffer, size_t len) override {
    if (!ytk::InBounds(size_, off, len)) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, len);
    // Only the given sectors inside the range are visited, however large the range.
    const uint64_t first = off / kSector, last = (off + len + kSector - 1) / kSector;
    for (auto it = sectors_.lower_bound(static_cast<uint32_t>(std::min<uint64_t>(first, UINT32_MAX)));
         it != sectors_.end() && it->first < last; ++it) {
      const uint64_t start = uint64_t{it->first} * kSector;
      const uint64_t from = std::max(start, off), to = std::min(start + kSector, off + len);
      if (from < to) std::memcpy(out + (from - off), it->second.data() + (from - start), to - from);
    }
    return true;
  }

 private:
  uint64_t size_ = 0;
  std::map<uint32_t, std::string> sectors_;
};

// The paths the seeds hold, looked up in every input.
inline const char* const kSeedPaths[] = {
    "\\s19.bin", "\\Ten Thousand Bytes.bin", "\\sub\\Fragmented file.bin", "\\frag.bin", "\\$Extend\\inner.bin",
};

}  // namespace ytkfuzz
