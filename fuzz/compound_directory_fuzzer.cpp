// Fuzzes the count of a compound document's directory: header, FAT and DIFAT sectors, the
// directory chain and the tree's links.
#include <cstddef>
#include <cstdint>

#include "archive/CompoundDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ytk::archive::CompoundDirectoryCount count;
  ytk::archive::CountCompoundDirectory(ytk::ByteView(data, size), &count);
  return 0;
}
