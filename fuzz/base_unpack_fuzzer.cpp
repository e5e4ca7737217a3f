// Fuzzes the base-file unwrap: the checksum is resealed first, so unscrambling and the capped
// raw inflate see every input, in the row group the first body byte picks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/bases/qBaseFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  uint8_t group = size > ytk::kBaseHeaderSize ? data[ytk::kBaseHeaderSize] % 6 : 0;
  if (file.size() >= ytk::kBaseHeaderSize) {
    uint32_t sum = ytk::BaseChecksum(file);
    for (int i = 0; i < 4; ++i) file[ytk::kBaseChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  if (ytk::UnpackBaseStream(file, group)) {
    ytk::TBaseHeader h;
    ytk::ReadBaseHeader(file, &h);
  }
  return 0;
}
