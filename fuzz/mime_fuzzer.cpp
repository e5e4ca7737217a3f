// Fuzzes the mail parser: the dispatch's header-block test, mailboxes, header blocks, parameters
// and names, nested multiparts and attached messages, and every part's decoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/unpack/qEmailUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ytk::TEmailParser::StartsWithHeaderBlock(text);
  ytk::TEmailParser parser;
  parser.ParseText(text);
  for (const ytk::TMailPart& part : parser.Parts) {
    ytk::archive::NullSink sink;
    parser.DecodePart(part, sink);
    parser.Headers(part);
    parser.Body(part);
  }
  return 0;
}
