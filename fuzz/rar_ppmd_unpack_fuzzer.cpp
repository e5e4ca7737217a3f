// Fuzzes the PPMd model and range decoder of RAR 2.9: the stream starts with a PPMd block (see
// rar_unpack_input.h for the input's layout).
#include "rar_unpack_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRarUnpack(data, size, 29, true);
  return 0;
}
