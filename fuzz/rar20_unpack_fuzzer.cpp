// Fuzzes the RAR 2.0 decoder: its tables, matches and multimedia blocks (see
// rar_unpack_input.h for the input's layout).
#include "rar_unpack_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRarUnpack(data, size, 20);
  return 0;
}
