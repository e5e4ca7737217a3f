// Fuzzes the RAR 5 LZ decoder and its filters (see rar_unpack_input.h for the input's layout).
#include "rar_unpack_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRarUnpack(data, size, 50);
  return 0;
}
