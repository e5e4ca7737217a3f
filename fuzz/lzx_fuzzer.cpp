// Fuzzes the LZX decoder: the first four bytes pick the window, the reset interval and the
// output length; the rest is the compressed stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/Lzx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int windowBits = ytk::archive::kLzxMinWindowBits + data[0] % 7;
  uint64_t reset = (1 + data[1] % 8) * uint64_t{ytk::archive::kLzxFrameBytes};
  uint64_t outLen = ((uint64_t{data[2]} << 8) | data[3]) * 8;
  static ytk::archive::LzxDecoder dec;  // kept, as the reader keeps its window between sections
  std::vector<uint8_t> out(outLen);
  if (dec.Init(windowBits, reset) == ytk::archive::Status::kOk) {
    ytk::archive::LzxResult r = dec.Decode(ytk::ByteView(data + 4, size - 4), out.data(), outLen);
    if (r.produced > outLen) __builtin_trap();
  }
  return 0;
}
