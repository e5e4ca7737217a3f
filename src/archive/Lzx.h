// Microsoft LZX decoding as compiled help files store it: one stream per content section, in
// 32768-byte frames, with the decoder state reset at every reset interval.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/ArcCommon.h"
#include "core/runtime/ByteView.h"

namespace ytk::archive {

constexpr uint32_t kLzxFrameBytes = 32768;
constexpr int kLzxMinWindowBits = 15;
constexpr int kLzxMaxWindowBits = 21;

// Where a decode stopped and why; `produced` bytes at the start of the output are sound.
struct LzxResult {
  Status status = Status::kOk;
  uint64_t produced = 0;
  const char* reason = "";  // a short English text for log lines ("bad block type", ...)
};

class LzxDecoder {
 public:
  LzxDecoder();
  ~LzxDecoder();
  LzxDecoder(const LzxDecoder&) = delete;
  LzxDecoder& operator=(const LzxDecoder&) = delete;

  // Window of 2^windowBits bytes (15 to 21) and the reset interval in bytes (a positive
  // multiple of the frame). kUnsupported for anything else, kNoMemory when the window cannot
  // be had. The window is kept and only grown between calls.
  Status Init(int windowBits, uint64_t resetIntervalBytes);

  // Decodes one stream from its start into out[0, outLen), stopping at the first fault
  // (kCorrupt, or kTruncated when the input ran out) with the sound prefix counted. Frames are
  // decoded whole, as compressors pad the data to whole frames and translate calls over whole
  // frames; a stream that ends with its data (streamLen, at least outLen) is taken as it is,
  // its last frame a short one. Input is never read outside `in`.
  LzxResult Decode(ByteView in, uint8_t* out, uint64_t outLen, uint64_t streamLen = 0);

 private:
  struct State;
  State* st_;
};

// One call: Init and Decode into *out (resized to outLen, zero-filled where nothing was decoded).
LzxResult LzxDecode(ByteView in, int windowBits, uint64_t resetIntervalBytes, uint64_t outLen,
                    std::vector<uint8_t>* out);

}  // namespace ytk::archive
