// Fuzzes the RAR 2.9 LZ decoder, its filter definitions and standard filters (see
// rar_unpack_input.h for the input's layout).
#include "rar_unpack_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRarUnpack(data, size, 29);
  return 0;
}
