// Fuzzes gzip member headers, the capped inflate and the walk to the next member.
#include <cstddef>
#include <cstdint>

#include "archive/GzipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::archive::GzipReader gz(ytk::ByteView(data, size));
  ytk::archive::GzipMember m;
  for (int i = 0; i < 64 && gz.Next(&m) == ytk::archive::Status::kOk; ++i) {
    ytk::archive::NullSink out;
    ytk::archive::GzipResult r;
    gz.Extract(out, 1 << 16, &r);
  }
  return 0;
}
