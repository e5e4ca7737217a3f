// Fuzzes the RAR 1.5 decoder: its alphabets, codes and runs of literals without flags (see
// rar_unpack_input.h for the input's layout).
#include "rar_unpack_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRarUnpack(data, size, 15);
  return 0;
}
