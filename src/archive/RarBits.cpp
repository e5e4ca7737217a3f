/*
 * Supplies the bits behind the inline reads of RarBits: Fill tops up the accumulator byte by byte,
 * and Refill loads the next chunk when the buffer runs out.
 */
#include "archive/RarBits.h"

#include <algorithm>

namespace ytk::archive {

void RarBits::Init(RarInput* in, uint64_t off, uint64_t len, size_t chunk) {
  in_ = in;
  next_ = off;
  len_ = len;
  left_ = len;
  fetched_ = 0;
  chunk_ = std::max<size_t>(1, chunk);
  buf_.assign(std::min<uint64_t>(chunk_, len), 0);
  p_ = e_ = 0;
  acc_ = 0;
  bits_ = 0;
}

void RarBits::Refill() {
  p_ = e_ = 0;
  if (left_ == 0) return;
  size_t n = static_cast<size_t>(std::min<uint64_t>(left_, buf_.size()));
  if (!in_->ReadAt(next_, buf_.data(), n)) {
    left_ = 0;  // unreadable: the data ends here
    return;
  }
  next_ += n;
  left_ -= n;
  e_ = n;
}

void RarBits::Fill() {
  // Ends with at least 57 bits held, more than the 32 a single read may take.
  while (bits_ <= 56) {
    if (p_ == e_) Refill();
    uint64_t c = p_ < e_ ? buf_[p_++] : 0;
    acc_ |= c << (56 - bits_);
    bits_ += 8;
    ++fetched_;
  }
}

}  // namespace ytk::archive
