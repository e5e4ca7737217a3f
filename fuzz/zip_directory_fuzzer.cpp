// Fuzzes the ZIP end-record search, central directory and member decoding.
#include <cstddef>
#include <cstdint>

#include "archive/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::archive::ZipReader zip;
  zip.Open(ytk::ByteView(data, size));
  for (size_t i = 0; i < zip.Count() && i < 64; ++i) {
    ytk::archive::NullSink out;
    zip.Extract(i, out, 1 << 20, "infected");
  }
  return 0;
}
