// Expands arbitrary bytes as a stored text, then checks that the compressor gives it back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text/qCompressedText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = ytk::ExpandCompressedText(ytk::ByteView(data, size));
  // An expanded text never holds the code bytes 1..6, so it must always compress and come back.
  std::string packed;
  if (!ytk::CompressText(text, &packed)) std::abort();
  if (ytk::ExpandCompressedText(packed) != text) std::abort();
  if (packed.size() > text.size()) std::abort();
  return 0;
}
