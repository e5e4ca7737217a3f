// Fuzzes the file facts over any file content: the PE walk must stay inside its buffers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/qFileScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ytk::TFileScanner* scanner = new ytk::TFileScanner;  // reused, as the process lists do
  std::unique_ptr<ytk::TReadFile> f = ytk::MemoryReadFile(ytk::ByteView(data, size));
  scanner->ScanReadFile(*f, "fuzz.exe");
  return 0;
}
