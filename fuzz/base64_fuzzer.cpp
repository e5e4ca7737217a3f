// Fuzzes the lenient Base64 decoder, and checks that encoding round-trips any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/QBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = ytk::DecodeBase64(input);
  // At most 3 bytes per 4 alphabet characters, plus one for a lone leftover character.
  if (decoded.size() > size / 4 * 3 + 2) __builtin_trap();
  const std::string encoded = ytk::EncodeBase64(input);
  if (encoded.size() != (size + 2) / 3 * 4) __builtin_trap();
  if (ytk::DecodeBase64(encoded) != input) __builtin_trap();
  return 0;
}
