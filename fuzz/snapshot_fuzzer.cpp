// Fuzzes the snapshot file's reader. Byte 0 picks the form: even, the rest is a whole file whose
// checksum is resealed, so unscrambling, the capped inflate and the records see every input;
// odd, the rest is a plain body packed as the model packs its own, so the record reader sees
// structure rather than deflate noise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/snapshots/qRudivuz.h"
#include "core/runtime/ByteView.h"

namespace {

// Loading never touches the disk; a compare is not run.
class NoDisk : public ytk::app::TSnapshotDisk {
 public:
  bool List(const std::string&, std::vector<ytk::app::TSnapshotDirEntry>& out) override {
    out.clear();
    return false;
  }
  bool Read(const std::string&, const std::function<void(const uint8_t*, size_t)>&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NoDisk disk;
  if (size == 0) return 0;
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::string stream = "ARZ";
    stream.append(16, '\0');
    ytk::PutU32(stream, static_cast<uint32_t>(in.size() / 8));  // a root count the body cannot always meet
    stream.push_back(static_cast<char>(data[0]));
    stream.append(12, '\0');
    stream += in;
    if (!ytk::app::PackSnapshot(stream)) return 0;
    in = std::move(stream);
  } else if (in.size() >= ytk::app::kFrzHeaderSize) {
    const uint32_t sum = ytk::app::FrzFileChecksum(in);
    for (int i = 0; i < 4; ++i) in[ytk::app::kFrzChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  ytk::app::TRudivuz s(disk);
  if (s.LoadFromStream(in)) {
    // What was read must write out and read back.
    std::string again;
    if (s.SaveToStream(again)) {
      ytk::app::TRudivuz back(disk);
      if (!back.LoadFromStream(again)) __builtin_trap();
    }
  }
  return 0;
}
