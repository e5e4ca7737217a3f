// The RAR 5 LZ method: blocks with a checked header, Huffman tables sent as code lengths,
// matches with four repeat distances, and filters (delta, E8, E8E9, ARM) over output blocks.
#include "archive/RarLz.h"

namespace ytk::archive {

namespace {

constexpr int kMainSymbols = 306;
constexpr int kDistSymbols = 64;
constexpr int kLowDistSymbols = 16;
constexpr int kRepSymbols = 44;
constexpr int kTableSymbols = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepSymbols;
constexpr uint32_t kBlockCheckSeed = 0x5A;
constexpr uint32_t kBlockLast = 0x40;
constexpr uint32_t kBlockTables = 0x80;

// Passing no old lengths makes each table stand alone. s.tables is set only after all four are
// built, and it lets later blocks reuse them.
Status ReadTables(RarBits& b, Rar5State& s) {
  uint8_t t[kTableSymbols];
  Status st = ReadRarCodeLengths(b, t, kTableSymbols, nullptr);
  if (st != Status::kOk) return st;
  s.main.Build(t, kMainSymbols);
  s.dist.Build(t + kMainSymbols, kDistSymbols);
  s.lowDist.Build(t + kMainSymbols + kDistSymbols, kLowDistSymbols);
  s.rep.Build(t + kMainSymbols + kDistSymbols + kLowDistSymbols, kRepSymbols);
  s.tables = true;
  return Status::kOk;
}

// Slots below 8 are the lengths 2 to 9. Above that, each group of four slots takes one more extra
// bit: slot 13 has 2 bits and a base of 2 + (5 << 2) = 22, so it covers 22 to 25.
uint32_t SlotToLength(RarBits& b, uint32_t slot) {
  if (slot < 8) return 2 + slot;
  const int bits = static_cast<int>(slot / 4 - 1);
  return 2 + ((4 | (slot & 3)) << bits) + b.Get(bits);
}

// A 2-bit count selects one to four bytes, lowest byte first.
uint32_t ReadFilterNumber(RarBits& b) {
  const uint32_t bytes = b.Get(2) + 1;
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= b.Get(8) << (8 * i);
  return v;
}

Status ReadFilter(RarBits& b, RarWindow& w) {
  RarFilter f;
  const uint32_t start = ReadFilterNumber(b);
  f.length = ReadFilterNumber(b);
  // The block's start is sent relative to the current output position, so a filter always arrives
  // before the bytes it covers.
  f.start = w.Position() + start;
  f.rar5 = true;
  switch (b.Get(3)) {
    case 0:
      f.type = RarFilterType::kDelta;
      f.channels = b.Get(5) + 1;
      break;
    case 1: f.type = RarFilterType::kE8; break;
    case 2: f.type = RarFilterType::kE8E9; break;
    case 3: f.type = RarFilterType::kArm; break;
    default: return Status::kCorrupt;
  }
  // Bits past the end read as zero and would pass for a valid delta filter, so this comes before
  // the filter is queued.
  if (b.Overrun()) return Status::kTruncated;
  return w.AddFilter(std::move(f));
}

}  // namespace

Status DecodeRar5(RarBits& b, RarWindow& w, Rar5State& s) {
  for (;;) {
    b.AlignByte();
    const uint32_t flags = b.Get(8), check = b.Get(8);
    const uint32_t sizeBytes = ((flags >> 3) & 3) + 1;
    if (sizeBytes == 4) return Status::kCorrupt;
    // The check byte must equal the seed XORed with the flags and each size byte.
    uint32_t sum = kBlockCheckSeed ^ flags, blockSize = 0;
    for (uint32_t i = 0; i < sizeBytes; ++i) {
      const uint32_t v = b.Get(8);
      sum ^= v;
      blockSize |= v << (8 * i);
    }
    if (b.Overrun()) return Status::kTruncated;
    if ((sum & 0xFF) != check) return Status::kCorrupt;
    // The last byte of a block holds (flags & 7) + 1 of its bits.
    const uint64_t bits = blockSize == 0 ? 0 : uint64_t{blockSize} * 8 - (7 - (flags & 7));
    // Measured after the header but before the tables, whose bits therefore count towards the
    // block. A size of 10 with 2 in the low flag bits gives 80 - 5 = 75 bits.
    const uint64_t end = b.Position() + bits;
    if (flags & kBlockTables) {
      Status t = ReadTables(b, s);
      if (t != Status::kOk) return t;
    } else if (!s.tables) {
      return Status::kCorrupt;
    }
    while (b.Position() < end) {
      if (w.NeedsFlush()) {
        Status f = w.Flush();
        if (f != Status::kOk) return f;
      }
      // The item can fill up in the middle of a block; the rest of that block is not read.
      if (w.ItemFull()) return Status::kOk;
      if (b.Overrun()) return Status::kTruncated;
      const uint32_t sym = s.main.Decode(b);
      if (sym < 256) {
        w.Put(static_cast<uint8_t>(sym));
        continue;
      }
      uint32_t len = 0;
      uint64_t dist = 0;
      if (sym >= 262) {
        len = SlotToLength(b, sym - 262);
        const uint32_t slot = s.dist.Decode(b);
        dist = 1;
        if (slot < 4) {
          dist += slot;
        } else {
          // Slot 12 has 5 extra bits and a base of 1 + (2 << 5) = 65: one plain bit adds 0 or 16
          // and the low distance table adds 0 to 15, covering 65 to 96.
          const int dbits = static_cast<int>(slot / 2 - 1);
          dist += uint64_t{2 | (slot & 1)} << dbits;
          if (dbits >= 4) {
            if (dbits > 4) dist += uint64_t{b.Get(dbits - 4)} << 4;
            dist += s.lowDist.Decode(b);
          } else {
            dist += b.Get(dbits);
          }
        }
        // The steps are cumulative: a distance of 0x100 adds nothing, 0x101 adds one and 0x40001
        // adds three.
        if (dist > 0x100) ++len;
        if (dist > 0x2000) ++len;
        if (dist > 0x40000) ++len;
        s.oldDist[3] = s.oldDist[2];
        s.oldDist[2] = s.oldDist[1];
        s.oldDist[1] = s.oldDist[0];
        s.oldDist[0] = dist;
      } else if (sym == 256) {
        Status f = ReadFilter(b, w);
        if (f != Status::kOk) return f;
        continue;
      } else if (sym == 257) {
        // Before the first match there is nothing to repeat, and the symbol is skipped.
        if (s.lastLen == 0) continue;
        len = s.lastLen;
        dist = s.oldDist[0];
      } else {
        const uint32_t idx = sym - 258;
        dist = s.oldDist[idx];
        // The chosen distance moves to the front: index 2 turns a, b, c, d into c, a, b, d.
        for (uint32_t i = idx; i > 0; --i) s.oldDist[i] = s.oldDist[i - 1];
        s.oldDist[0] = dist;
        len = SlotToLength(b, s.rep.Decode(b));
      }
      s.lastLen = len;
      if (!w.Copy(dist, len)) return Status::kCorrupt;
    }
    if (flags & kBlockLast) return Status::kOk;
    if (b.Overrun()) return Status::kTruncated;
  }
}

}  // namespace ytk::archive
