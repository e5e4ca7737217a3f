// Fuzzes the raw-volume readers: the boot sector, FAT folders and chains, NTFS file records,
// indexes and data runs, the system's cluster map and the extent copy (raw_volume_input.h).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/files/qDirectFileCopy.h"
#include "raw_volume_input.h"

namespace {
// Files are copied only up to this size: a damaged entry may claim gigabytes of zeros.
constexpr uint64_t kMaxCopyBytes = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytkfuzz::TSparseVolume v(data, size);
  ytk::TVolumeLayout layout;
  uint64_t copied = 0;
  auto sink = [&](const uint8_t*, size_t n) {
    copied += n;
    return true;
  };
  if (ytk::ReadVolumeLayout(v, &layout)) {
    for (const char* path : ytkfuzz::kSeedPaths) {
      ytk::TVolumeFile f;
      if (!ytk::LocateVolumeFile(v, layout, path, &f) || f.Size > kMaxCopyBytes) continue;
      copied = 0;
      if (ytk::CopyVolumeFile(v, layout, f, sink) && copied != f.Size) __builtin_trap();
    }
    // The input's own bytes read as a cluster map over the same volume.
    std::vector<ytk::TFileExtent> extents;
    if (ytk::ReadRetrievalPointers(ytk::ByteView(data, size), &extents)) {
      copied = 0;
      if (ytk::CopyExtents(v, layout, extents, kMaxCopyBytes / 4, kMaxCopyBytes / 4, sink) &&
          copied != kMaxCopyBytes / 4)
        __builtin_trap();
    }
  }
  return 0;
}
