// Fuzzes the RAR signature search (from the start and from an offset the input picks), both
// header walks, and the RAR 4 Unicode name decoder on the input itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/RarReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ytk::archive;
  RarViewInput in(ytk::ByteView(data, size));
  const uint64_t searchFrom = size > 0 && (data[0] & 1) ? size / 2 : 0;
  RarReader reader;
  if (reader.Open(in, searchFrom) == Status::kOk) {
    for (int i = 0; i < 4096; ++i) {
      RarEntry e;
      bool end = false;
      if (reader.Next(&e, &end) != Status::kOk || end) break;
    }
  }
  const std::u16string name = DecodeRar4UnicodeName(std::string(reinterpret_cast<const char*>(data), size));
  if (name.size() > kMaxRarNameChars) __builtin_trap();
  return 0;
}
