// Fuzzes the registry backup stream's reader. Byte 0 picks the form: even, the rest is a whole
// stream whose checksum is resealed so unscrambling, the capped inflate and the records see
// every input; odd, the rest is a plain record body packed as the engine packs its own, so the
// record reader sees structure rather than deflate noise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/runtime/ByteView.h"
#include "core/registry/RegistryApi.h"
#include "engine/removal/qBackupEngine.h"

namespace {

// The records are only read, never restored: the engine's registry stays untouched.
struct State {
  ytk::MemRegistryApi registry;
  ytk::TQBackupEngine engine{registry};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State s;
  if (size == 0) return 0;
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::string stream = "BACKUP";
    stream.append(14, '\0');
    ytk::PutU32(stream, static_cast<uint32_t>(in.size()));  // a count the body cannot always meet
    ytk::PutU32(stream, 0);
    stream.push_back(static_cast<char>(data[0]));
    stream += in;
    if (!ytk::PackBackupStream(stream)) return 0;
    in = std::move(stream);
  } else if (in.size() >= ytk::kBackupHeaderSize) {
    const uint32_t sum = ytk::BackupChecksum(in);
    for (int i = 0; i < 4; ++i) in[ytk::kBackupChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  s.engine.LoadFromStream(in);
  // What was read must write out again.
  std::string again;
  s.engine.SaveToStream(again);
  return 0;
}
