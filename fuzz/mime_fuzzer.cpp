// Fuzzes the mail parser: header blocks, nested multiparts and every part's decoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/unpack/qEmailUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::TEmailParser parser;
  parser.ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const ytk::TMailPart& part : parser.Parts) {
    ytk::archive::NullSink sink;
    parser.DecodePart(part, sink);
    parser.Headers(part);
  }
  return 0;
}
