/*
 * Holds what the LZ decoders share: canonical Huffman tables, the reader for their code lengths,
 * the inverse filters and the output window. Decoders put bytes into the window and queue filters
 * with AddFilter. Flush passes the new bytes to Deliver, which gathers each filter's block,
 * transforms it through ApplyRarFilter and hands the result to Emit for the sink. Positions count
 * up over the whole solid stream and are masked only to index the buffer. BeginItem starts an
 * item's output, and Finish flushes what is left and reports a filter whose block never completed.
 */
#include "archive/RarLz.h"

#include <algorithm>
#include <new>

#include "archive/RarLimits.h"

namespace ytk::archive {

// ---- RarHuffman ----

void RarHuffman::Build(const uint8_t* lengths, int n) {
  n_ = std::min(n, kMaxSymbols);
  uint32_t count[16] = {};
  for (int i = 0; i < n_; ++i) ++count[lengths[i] & 15];
  // Symbols of length zero have no code; counting them would shift every entry of first_.
  count[0] = 0;
  limit_[0] = 0;
  first_[0] = 0;
  for (int len = 1; len <= 15; ++len) {
    // limit_[len] is the first 16-bit left-aligned value beyond the codes of up to len bits, and
    // first_[len] is where that length starts in sym_. Lengths 1, 2, 2 give limits 0x8000 and
    // 0x10000 and starts 0 and 1.
    limit_[len] = limit_[len - 1] + (count[len] << (16 - len));
    first_[len] = first_[len - 1] + count[len - 1];
  }
  limit_[16] = limit_[15];
  uint32_t next[16];
  std::copy(first_, first_ + 16, next);
  // Going through the symbols in order sorts sym_ by length and then by symbol, the order in which
  // canonical codes are assigned.
  for (int i = 0; i < n_; ++i) {
    int len = lengths[i] & 15;
    if (len) sym_[next[len]++] = static_cast<uint16_t>(i);
  }
  // len is not reset within the loop: bits only grows with q, so the matching length never gets
  // shorter.
  int len = 1;
  for (uint32_t q = 0; q < (1u << kQuickBits); ++q) {
    const uint32_t bits = q << (16 - kQuickBits);
    while (len <= kQuickBits && bits >= limit_[len]) ++len;
    if (len > kQuickBits) {
      // Zero marks a prefix that no code of up to kQuickBits bits matches; DecodeSlow searches
      // from the next length on.
      quickLen_[q] = 0;
      continue;
    }
    // With lengths 1, 2, 2, the bits 0xC000 have length 2 and position 1 + (0x4000 >> 14) = 2, the
    // last symbol.
    uint32_t pos = first_[len] + ((bits - limit_[len - 1]) >> (16 - len));
    quickLen_[q] = static_cast<uint8_t>(len);
    quickSym_[q] = pos < static_cast<uint32_t>(n_) ? sym_[pos] : 0;
  }
}

// Takes the next 16 bits left-aligned and consumes only the code's length, or 15 bits if no
// shorter length fits.
uint32_t RarHuffman::DecodeSlow(RarBits& b, uint32_t bits) const {
  int len = kQuickBits + 1;
  while (len < 15 && bits >= limit_[len]) ++len;
  b.Skip(len);
  // The min keeps the subtraction from wrapping when bits lies below the previous limit.
  uint32_t pos = first_[len] + ((bits - std::min(bits, limit_[len - 1])) >> (16 - len));
  // A damaged table answers a symbol in range rather than one outside it.
  return pos < static_cast<uint32_t>(n_) ? sym_[pos] : 0;
}

// With old given, lengths are deltas modulo 16 against it; with null they are taken as sent. A run
// that would pass n is cut at n.
Status ReadRarCodeLengths(RarBits& b, uint8_t* t, int n, const uint8_t* old) {
  constexpr int kBitLengths = 20;
  uint8_t bl[kBitLengths];
  for (int i = 0; i < kBitLengths;) {
    const uint32_t len = b.Get(4);
    if (len != 15) {
      bl[i++] = static_cast<uint8_t>(len);
      continue;
    }
    // 15 is an escape: a following 0 means a real length of 15, and any other value means that
    // many zeros plus two, so 15 then 3 gives five zeros.
    uint32_t zeros = b.Get(4);
    if (zeros == 0) {
      bl[i++] = 15;
      continue;
    }
    for (zeros += 2; zeros > 0 && i < kBitLengths; --zeros) bl[i++] = 0;
  }
  RarHuffman bc;
  bc.Build(bl, kBitLengths);
  for (int i = 0; i < n;) {
    if (b.Overrun()) return Status::kTruncated;
    const uint32_t sym = bc.Decode(b);
    if (sym < 16) {
      t[i] = static_cast<uint8_t>(old ? (sym + old[i]) & 15 : sym);
      ++i;
      continue;
    }
    // Symbols 16 and 17 repeat the previous length, 18 and 19 write zeros; the even ones run for 3
    // to 10 entries, the odd ones for 11 to 138.
    uint32_t count = (sym & 1) ? 11 + b.Get(7) : 3 + b.Get(3);
    if (sym < 18) {
      if (i == 0) return Status::kCorrupt;  // nothing to repeat
      for (const uint8_t v = t[i - 1]; count > 0 && i < n; --count) t[i++] = v;
    } else {
      for (; count > 0 && i < n; --count) t[i++] = 0;
    }
  }
  return b.Overrun() ? Status::kTruncated : Status::kOk;
}

// ---- Filters ----

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Call and jump targets were made absolute by the compressor; they become relative again.
void UndoE8(std::vector<uint8_t>& d, uint64_t fileOffset, bool e9, bool rar5) {
  constexpr uint32_t kFileSize = 0x1000000;
  const uint32_t size = static_cast<uint32_t>(d.size());
  for (uint32_t i = 0; i + 4 < size;) {
    const uint8_t c = d[i++];
    if (c != 0xE8 && !(e9 && c == 0xE9)) continue;
    // i is already past the opcode, so the offset is that of the address field within the item.
    uint32_t off = static_cast<uint32_t>(fileOffset + i);
    if (rar5) off %= kFileSize;
    const uint32_t addr = Le32(&d[i]);
    // Only addresses from -off up to 16 MiB were converted. At offset 0x1000, a stored 0x1500
    // becomes 0x500, while a stored -0x800 gets 16 MiB added; others stay as they are.
    if (addr & 0x80000000u) {
      if (((addr + off) & 0x80000000u) == 0) PutLe32(&d[i], addr + kFileSize);
    } else if ((addr - kFileSize) & 0x80000000u) {
      PutLe32(&d[i], addr - off);
    }
    // The operand is skipped even if unchanged, so its bytes are never taken for opcodes.
    i += 4;
  }
}

// Handles little-endian words whose top byte is 0xEB, a branch with link. Their 24-bit target
// counts words, hence the division by 4: at offset 0x100, a stored 0x50 becomes 0x10.
void UndoArm(std::vector<uint8_t>& d, uint64_t fileOffset) {
  for (size_t i = 0; i + 3 < d.size(); i += 4) {
    uint8_t* p = &d[i];
    if (p[3] != 0xEB) continue;
    uint32_t off = p[0] | (p[1] << 8) | (p[2] << 16);
    off -= static_cast<uint32_t>((fileOffset + i) / 4);
    p[0] = static_cast<uint8_t>(off);
    p[1] = static_cast<uint8_t>(off >> 8);
    p[2] = static_cast<uint8_t>(off >> 16);
  }
}

// The source holds each channel's deltas in one run after another, and the output interleaves
// them. With two channels, 1 1 2 2 becomes 255 254 254 252.
std::vector<uint8_t> UndoDelta(const std::vector<uint8_t>& src, uint32_t channels) {
  std::vector<uint8_t> out(src.size());
  size_t s = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    uint8_t prev = 0;
    for (size_t i = c; i < out.size(); i += channels) out[i] = prev = static_cast<uint8_t>(prev - src[s++]);
  }
  return out;
}

// Undoes a Paeth-like prediction, one colour plane at a time; width is the row length in bytes,
// not pixels.
std::vector<uint8_t> UndoRgb(const std::vector<uint8_t>& src, uint32_t width, uint32_t posR) {
  const size_t size = src.size();
  std::vector<uint8_t> out(size);
  size_t s = 0;
  for (size_t c = 0; c < 3; ++c) {
    uint32_t prev = 0;
    for (size_t i = c; i < size; i += 3) {
      uint32_t predicted = prev;
      // Bytes without an upper-left neighbour are predicted from the previous byte of the same
      // colour alone.
      if (i >= width + 3) {
        const uint32_t up = out[i - width], upLeft = out[i - width - 3];
        predicted = prev + up - upLeft;
        const int pa = std::abs(static_cast<int>(predicted - prev));
        const int pb = std::abs(static_cast<int>(predicted - up));
        const int pc = std::abs(static_cast<int>(predicted - upLeft));
        // The neighbour closest to prev + up - upLeft wins: 10, 20 and 12 give 18, so up is
        // chosen. Ties go to prev first, then to up.
        if (pa <= pb && pa <= pc) predicted = prev;
        else if (pb <= pc) predicted = up;
        else predicted = upLeft;
      }
      out[i] = static_cast<uint8_t>(predicted - src[s++]);
      prev = out[i];
    }
  }
  // The outer two colours were stored less the middle one, so it is added back once all planes are
  // complete.
  for (size_t i = posR; i + 2 < size; i += 3) {
    const uint8_t g = out[i + 1];
    out[i] = static_cast<uint8_t>(out[i] + g);
    out[i + 2] = static_cast<uint8_t>(out[i + 2] + g);
  }
  return out;
}

// Works like the RAR 2.0 audio prediction but with three weights, no delta shared between
// channels, and a fresh history for each channel, whose bytes lie in one run of the source.
std::vector<uint8_t> UndoAudio(const std::vector<uint8_t>& src, uint32_t channels) {
  const size_t size = src.size();
  std::vector<uint8_t> out(size);
  size_t s = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    uint32_t prevByte = 0, prevDelta = 0, dif[7] = {};
    int d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t count = 0;
    for (size_t i = c; i < size; i += channels, ++count) {
      d3 = d2;
      d2 = static_cast<int>(prevDelta) - d1;
      d1 = static_cast<int>(prevDelta);
      // Unsigned wrapping is harmless here, because only bits 3 to 10 of the sum are kept.
      uint32_t predicted = 8 * prevByte + static_cast<uint32_t>(k1 * d1 + k2 * d2 + k3 * d3);
      predicted = (predicted >> 3) & 0xFF;
      const uint32_t cur = src[s++];
      predicted -= cur;
      out[i] = static_cast<uint8_t>(predicted);
      prevDelta = static_cast<uint32_t>(static_cast<int8_t>(static_cast<uint8_t>(predicted - prevByte)));
      prevByte = static_cast<uint8_t>(predicted);
      const int d = static_cast<int8_t>(static_cast<uint8_t>(cur)) * 8;
      const int ds[7] = {d, d - d1, d + d1, d - d2, d + d2, d - d3, d + d3};
      for (int j = 0; j < 7; ++j) dif[j] += static_cast<uint32_t>(std::abs(ds[j]));
      // count starts at 0, so weights are reviewed after a channel's 1st, 33rd and 65th byte and
      // so on. The first time all sums are equal and nothing moves.
      if ((count & 0x1F) == 0) {
        uint32_t minDif = dif[0], best = 0;
        dif[0] = 0;
        for (uint32_t j = 1; j < 7; ++j) {
          if (dif[j] < minDif) {
            minDif = dif[j];
            best = j;
          }
          dif[j] = 0;
        }
        switch (best) {
          case 1: if (k1 >= -16) --k1; break;
          case 2: if (k1 < 16) ++k1; break;
          case 3: if (k2 >= -16) --k2; break;
          case 4: if (k2 < 16) ++k2; break;
          case 5: if (k3 >= -16) --k3; break;
          case 6: if (k3 < 16) ++k3; break;
          default: break;
        }
      }
    }
  }
  return out;
}

// Reads four bytes from the one holding bit pos, so count must be at least 1 and count plus pos &
// 7 at most 32.
uint32_t ItaniumBits(const uint8_t* d, uint32_t pos, uint32_t count) {
  return (Le32(d + pos / 8) >> (pos & 7)) & (0xFFFFFFFFu >> (32 - count));
}

void SetItaniumBits(uint8_t* d, uint32_t value, uint32_t pos, uint32_t count) {
  uint32_t andMask = ~((0xFFFFFFFFu >> (32 - count)) << (pos & 7));
  value <<= pos & 7;
  for (int i = 0; i < 4; ++i) {
    uint8_t& b = d[pos / 8 + i];
    b = static_cast<uint8_t>((b & andMask) | value);
    // Ones shifted in from the top preserve the bits of the later bytes that lie outside the
    // field.
    andMask = (andMask >> 8) | 0xFF000000u;
    value >>= 8;
  }
}

// Byte 2 escapes: 2 then 2 is a 2, 2 then any other byte is that byte less 32 (its capital).
// A block ending in a lone escape was not made by the filter.
bool UndoUpcase(std::vector<uint8_t>& d) {
  // Decoding in place works because out never passes i: each output byte uses one or two input
  // bytes.
  size_t out = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    uint8_t c = d[i];
    if (c == 2) {
      if (++i == d.size()) return false;
      c = d[i] == 2 ? 2 : static_cast<uint8_t>(d[i] - 32);
    }
    d[out++] = c;
  }
  d.resize(out);
  return true;
}

void UndoItanium(std::vector<uint8_t>& d, uint64_t fileOffset) {
  static constexpr uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  uint32_t bundle = static_cast<uint32_t>(fileOffset >> 4);
  // Fields in the last slot are read through four-byte loads that reach past the 16-byte bundle,
  // so some bytes must follow it.
  for (size_t at = 0; at + 21 < d.size(); at += 16, ++bundle) {
    uint8_t* p = &d[at];
    const int kind = (p[0] & 0x1F) - 0x10;
    if (kind < 0) continue;
    const uint8_t mask = kMasks[kind];
    for (uint32_t slot = 0; slot < 3; ++slot) {
      // Each mask bit selects a slot: a mask of 6 selects slots 1 and 2.
      if (!(mask & (1u << slot))) continue;
      const uint32_t start = slot * 41 + 5;
      if (ItaniumBits(p, start + 37, 4) != 5) continue;
      const uint32_t target = ItaniumBits(p, start + 13, 20);
      // Targets count bundles modulo 2^20: in bundle 0x20, a stored 0x25 becomes 5.
      SetItaniumBits(p, (target - bundle) & 0xFFFFF, start + 13, 20);
    }
  }
}

}  // namespace

// Transforms f.data in place or replaces it. A false result means the block cannot be restored,
// and Deliver reports it as corrupt.
bool ApplyRarFilter(RarFilter& f, uint64_t fileOffset) {
  switch (f.type) {
    case RarFilterType::kE8:
    case RarFilterType::kE8E9:
      UndoE8(f.data, fileOffset, f.type == RarFilterType::kE8E9, f.rar5);
      return true;
    case RarFilterType::kArm:
      UndoArm(f.data, fileOffset);
      return true;
    case RarFilterType::kItanium:
      UndoItanium(f.data, fileOffset);
      return true;
    case RarFilterType::kDelta:
      // No channels write nothing into the output block: it stays zero, as other readers
      // give it.
      f.data = UndoDelta(f.data, f.channels);
      return true;
    case RarFilterType::kRgb:
      // For this filter, channels carries the row width in bytes.
      if (f.data.size() < 3 || f.channels > f.data.size() || f.posR > 2) return false;
      f.data = UndoRgb(f.data, f.channels, f.posR);
      return true;
    case RarFilterType::kAudio:
      if (f.channels == 0) return false;
      f.data = UndoAudio(f.data, f.channels);
      return true;
    case RarFilterType::kUpcase:
      return UndoUpcase(f.data);
  }
  return false;
}

// ---- RarWindow ----

Status RarWindow::Reserve(uint64_t need) {
  // The size stays a power of two so that a position can be masked into an index.
  uint64_t size = kMinWindowBytes;
  while (size < need && size <= kMaxRarWindowBytes) size <<= 1;
  if (size > kMaxRarWindowBytes) return Status::kLimit;
  // The window only grows; a smaller need keeps the present buffer and its contents.
  if (size <= Size() && !buf_.empty()) return Status::kOk;
  std::vector<uint8_t> grown;
  try {
    grown.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  // The bytes a continuation may refer to keep their positions modulo the new size.
  const uint64_t keep = buf_.empty() ? 0 : std::min<uint64_t>(Size(), pos_);
  // Growing from 4 to 8 bytes at position 6, say, would move positions 2 to 5 from indexes 2, 3,
  // 0, 1 to 2, 3, 4, 5.
  for (uint64_t p = pos_ - keep; p < pos_; ++p) grown[p & (size - 1)] = buf_[p & mask_];
  buf_.swap(grown);
  mask_ = size - 1;
  // Leaves room for one longest match before unflushed bytes could be overwritten.
  flushAt_ = size - kMaxMatchBytes;
  return Status::kOk;
}

void RarWindow::Restart() {
  pos_ = flushed_ = itemStart_ = 0;
  filters_.clear();
  shrinking_ = 0;
}

void RarWindow::BeginItem(Sink* out, uint64_t unpSize) {
  out_ = out;
  // pos_ carries on from the previous item, so matches can still reach its bytes.
  itemStart_ = pos_;
  unpSize_ = unpSize;
  written_ = 0;
  overflow_ = ioError_ = false;
  filters_.clear();
  shrinking_ = 0;
  shrunk_ = 0;
  failed_ = Status::kOk;
}

Status RarWindow::Emit(const uint8_t* p, size_t n) {
  const uint64_t room = unpSize_ - written_;
  const size_t k = static_cast<size_t>(std::min<uint64_t>(room, n));
  if (k && !out_->Write(p, k)) {
    ioError_ = true;
    return Status::kIoError;
  }
  written_ += k;
  // Bytes beyond the item's declared size are dropped and noted in overflow_, without an error
  // status.
  if (k < n) overflow_ = true;
  return Status::kOk;
}

Status RarWindow::Deliver(const uint8_t* p, size_t n) {
  // Tracks the position locally, since Flush advances flushed_ only after this returns.
  uint64_t at = flushed_;
  while (n > 0) {
    if (filters_.empty()) return Emit(p, n);
    RarFilter& f = filters_.front();
    size_t k;
    // With a filter at 100 of length 50, delivering positions 80 to 200 emits 20 bytes directly,
    // gathers 50 for the filter and then emits the last 50.
    if (at < f.start) {
      k = static_cast<size_t>(std::min<uint64_t>(n, f.start - at));
      Status s = Emit(p, k);
      if (s != Status::kOk) return s;
    } else {
      k = static_cast<size_t>(std::min<uint64_t>(n, f.start + f.length - at));
      f.data.insert(f.data.end(), p, p + k);
    }
    p += k;
    n -= k;
    at += k;
    while (!filters_.empty() && filters_.front().data.size() == filters_.front().length && at >= filters_.front().start) {
      RarFilter done = std::move(filters_.front());
      filters_.pop_front();
      if (!ApplyRarFilter(done, done.start - itemStart_)) return Status::kCorrupt;
      if (done.type == RarFilterType::kUpcase) {
        --shrinking_;
        shrunk_ += done.length - done.data.size();
      }
      // A filter over the same block takes this one's output as its input.
      if (!filters_.empty() && filters_.front().start == done.start && filters_.front().length == done.data.size()) {
        // This fills the next filter at once, so the loop runs it without waiting for more input.
        filters_.front().data = std::move(done.data);
        continue;
      }
      Status s = Emit(done.data.data(), done.data.size());
      if (s != Status::kOk) return s;
    }
  }
  return Status::kOk;
}

Status RarWindow::Flush() {
  while (flushed_ < pos_) {
    const uint64_t from = flushed_ & mask_;
    // Stops at the buffer's physical end; data that wraps round goes out in another pass.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(pos_ - flushed_, Size() - from));
    Status s = Deliver(buf_.data() + from, n);
    flushed_ += n;
    if (s != Status::kOk) return s;
  }
  return Status::kOk;
}

Status RarWindow::Finish() {
  if (failed_ != Status::kOk) return failed_;
  Status s = Flush();
  if (s != Status::kOk) return s;
  const bool waiting = !filters_.empty();
  // A filter still queued here lacks part of its block, and the bytes it gathered were never
  // emitted.
  filters_.clear();
  return waiting ? Status::kCorrupt : Status::kOk;
}

Status RarWindow::AddFilter(RarFilter&& f) {
  if (filters_.size() >= kMaxPendingFilters) return Status::kCorrupt;
  // A block longer than any filter takes is left as it is.
  if (f.length == 0 || f.length > kMaxFilterBytes) return Status::kOk;
  if (!filters_.empty()) {
    const RarFilter& last = filters_.back();
    // Filters must come in order without overlapping, except that one may cover exactly the same
    // block as the last and so be chained to it.
    const bool chained = f.start == last.start && f.length == last.length;
    if (!chained && f.start < last.start + last.length) return Status::kCorrupt;
  }
  f.data.clear();
  if (f.type == RarFilterType::kUpcase) {
    ++shrinking_;
    shrinkingEnd_ = f.start + f.length;
  }
  filters_.push_back(std::move(f));
  return Status::kOk;
}

}  // namespace ytk::archive
