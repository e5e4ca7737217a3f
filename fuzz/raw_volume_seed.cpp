// Writes a raw-volume fuzz seed from a volume image: the image's size and every non-zero
// sector that the readers touch while they look up the seed paths (raw_volume_input.h). The
// files' own clusters are left out: they read as zeros, and the fuzzer spends its time on the
// records.
// Usage: raw_volume_seed IMAGE OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/files/qDirectFileCopy.h"
#include "raw_volume_input.h"

namespace {

class TRecordingVolume final : public ytk::IVolumeSource {
 public:
  explicit TRecordingVolume(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t off, void* buffer, size_t len) override {
    if (!ytk::TByteViewVolume(ytk::ByteView(bytes_)).ReadAt(off, buffer, len)) return false;
    for (uint64_t s = off / ytkfuzz::kSector; s * ytkfuzz::kSector < off + len; ++s) Touched.insert(s);
    return true;
  }
  std::set<uint64_t> Touched;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raw_volume_seed IMAGE OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  TRecordingVolume v(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ytk::TVolumeLayout layout;
  if (!ytk::ReadVolumeLayout(v, &layout)) {
    std::fprintf(stderr, "%s: no FAT or NTFS boot sector\n", argv[1]);
    return 1;
  }
  int found = 0;
  for (const char* path : ytkfuzz::kSeedPaths) {
    ytk::TVolumeFile f;
    if (!ytk::LocateVolumeFile(v, layout, path, &f)) continue;
    ++found;
  }
  std::string out;
  ytk::PutU64(out, v.Size());
  for (uint64_t s : v.Touched) {
    const std::string sector = v.Bytes().substr(s * ytkfuzz::kSector, ytkfuzz::kSector);
    if (sector.size() != ytkfuzz::kSector || sector.find_first_not_of('\0') == std::string::npos) continue;
    ytk::PutU32(out, static_cast<uint32_t>(s));
    out += sector;
  }
  std::ofstream(argv[2], std::ios::binary) << out;
  std::printf("%s: %d files, %zu bytes\n", argv[2], found, out.size());
  return found > 0 ? 0 : 1;
}
