// Fuzzes UU decoding of arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/unpack/QUUE.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::UUDecode(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
