// The bit reader over a RAR entry's packed data, which the LZ decoders and the PPM model's range
// decoder read from. Internal to the archive library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/RarReader.h"

namespace ytk::archive {

// MSB-first bits of [off, off + len) of the input, read in chunks. Bits past the end read as
// zero; Overrun tells the decoder that it used them.
class RarBits {
 public:
  void Init(RarInput* in, uint64_t off, uint64_t len, size_t chunk);
  // N in 0..32.
  uint32_t Peek(int n) {
    if (bits_ < 32) Fill();
    return n == 0 ? 0 : static_cast<uint32_t>(acc_ >> (64 - n));
  }
  void Skip(int n) {
    acc_ <<= n;
    bits_ -= n;
  }
  uint32_t Get(int n) {
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  void AlignByte() { Skip(bits_ & 7); }
  // Bits consumed since Init.
  uint64_t Position() const { return fetched_ * 8 - static_cast<uint64_t>(bits_); }
  uint64_t LengthBits() const { return len_ * 8; }
  bool Overrun() const { return Position() > len_ * 8; }

 private:
  void Fill();
  void Refill();

  RarInput* in_ = nullptr;
  uint64_t next_ = 0;  // input offset of the next chunk
  uint64_t left_ = 0;  // input bytes not yet read into buf_
  uint64_t len_ = 0;
  uint64_t fetched_ = 0;  // bytes moved into acc_, zeros past the end included
  size_t chunk_ = 0;
  std::vector<uint8_t> buf_;
  size_t p_ = 0, e_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace ytk::archive
