// Fuzzes UU decoding of arbitrary text: the head of either form, the text whole and in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/unpack/QUUE.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ytk::ReadUUHead(text);
  const std::string whole = ytk::UUDecode(text);
  // Pieces of a length the input's first byte chooses give the bytes of the whole.
  const size_t piece = size > 0 ? 1 + data[0] % 7 : 1;
  ytk::TUUDecoder d;
  std::string out;
  for (size_t at = 0; at < size; at += piece) d.Feed(text.substr(at, piece), out);
  d.Finish(out);
  if (out != whole) __builtin_trap();
  return 0;
}
