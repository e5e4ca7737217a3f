// Fuzzes tar header parsing (ustar, GNU long names, pax records) and member extraction.
#include <cstddef>
#include <cstdint>

#include "archive/TarReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::archive::TarReader tar;
  tar.Open(ytk::ByteView(data, size));
  for (size_t i = 0; i < tar.Count() && i < 64; ++i) {
    ytk::archive::NullSink out;
    tar.Extract(i, out, 1 << 20);
  }
  return 0;
}
