// The RAR 2.0 method (unpack versions 20 and 26): LZ with Huffman tables sent as deltas of the
// previous ones, four repeat distances, and multimedia blocks of up to four channels whose bytes
// are predicted from the ones before.
#include <cstdlib>

#include "archive/RarLz.h"

namespace ytk::archive {

namespace {

constexpr int kMainSymbols = 298;
constexpr int kDistSymbols = 48;
// The distance symbol indexes kRarDist directly, so the table must hold at least as many slots as
// there are symbols.
static_assert(kDistSymbols <= RarDistTable::kSlots);
constexpr int kRepSymbols = 28;
constexpr int kBitLengthSymbols = 19;
constexpr int kLzTableSymbols = kMainSymbols + kDistSymbols + kRepSymbols;
static_assert(sizeof(Rar20State::oldTable) >= kLzTableSymbols);
// After an item, the stream may change tables for the next item of a solid archive; the
// compressor leaves at least this many bytes for it.
constexpr uint64_t kTrailingTableBits = 5 * 8;

// The new lengths are collected in t and copied to s.oldTable only after the whole table has been
// read, because each one is a delta against the old length at the same index.
Status ReadTables(RarBits& b, Rar20State& s) {
  s.audioBlock = b.Get(1) != 0;
  // A clear bit zeroes the old lengths, which turns the deltas that follow into plain lengths.
  if (!b.Get(1)) std::fill(std::begin(s.oldTable), std::end(s.oldTable), 0);
  int size = kLzTableSymbols;
  if (s.audioBlock) {
    s.channels = b.Get(2) + 1;
    // A new table may bring fewer channels than the last one; a channel index left beyond them
    // would pick a table that was not rebuilt.
    if (s.curChannel >= s.channels) s.curChannel = 0;
    size = Rar20State::kAudioSymbols * static_cast<int>(s.channels);
  }
  uint8_t bl[kBitLengthSymbols];
  for (uint8_t& len : bl) len = static_cast<uint8_t>(b.Get(4));
  RarHuffman bc;
  bc.Build(bl, kBitLengthSymbols);
  uint8_t t[sizeof(Rar20State::oldTable)];
  for (int i = 0; i < size;) {
    if (b.Overrun()) return Status::kTruncated;
    const uint32_t sym = bc.Decode(b);
    if (sym < 16) {
      // Lengths wrap modulo 16: an old length of 14 and a symbol of 3 give 17 & 15 = 1.
      t[i] = static_cast<uint8_t>((sym + s.oldTable[i]) & 15);
      ++i;
    } else if (sym == 16) {
      if (i == 0) return Status::kCorrupt;  // nothing to repeat
      for (uint32_t n = b.Get(2) + 3; n > 0 && i < size; --n, ++i) t[i] = t[i - 1];
    } else {
      // Symbol 17 writes 3 to 10 zeros and symbol 18 writes 11 to 138; a run past the table's end
      // is cut there.
      for (uint32_t n = sym == 17 ? b.Get(3) + 3 : b.Get(7) + 11; n > 0 && i < size; --n) t[i++] = 0;
    }
  }
  if (b.Overrun()) return Status::kTruncated;
  if (s.audioBlock) {
    for (uint32_t c = 0; c < s.channels; ++c)
      s.audio[c].Build(t + c * Rar20State::kAudioSymbols, Rar20State::kAudioSymbols);
  } else {
    s.main.Build(t, kMainSymbols);
    s.dist.Build(t + kMainSymbols, kDistSymbols);
    s.rep.Build(t + kMainSymbols + kDistSymbols, kRepSymbols);
  }
  std::copy(t, t + size, s.oldTable);
  s.tablesRead = true;
  return Status::kOk;
}

// The tables of the next item of a solid stream may follow an item's last symbol.
void ReadTrailingTables(RarBits& b, Rar20State& s) {
  if (b.LengthBits() < b.Position() + kTrailingTableBits) return;
  const uint32_t sym = s.audioBlock ? s.audio[s.curChannel].Decode(b) : s.main.Decode(b);
  // The current item is already complete, so a failure here is only remembered in s.damaged, and
  // the next DecodeRar20 call on this state returns kCorrupt.
  if (sym == (s.audioBlock ? 256u : 269u) && ReadTables(b, s) != Status::kOk) s.damaged = true;
}

}  // namespace

// Predicts the channel's next byte from its last one and five weighted deltas, then subtracts the
// coded delta. With all weights zero, a last byte of 100 and a delta of 3 give 97.
uint8_t Rar20AudioByte(Rar20State& s, uint32_t delta) {
  Rar20State::Channel& v = s.channel[s.curChannel];
  int* k = v.k;
  int* d = v.d;
  ++v.count;
  d[3] = d[2];
  d[2] = d[1];
  // The difference between the last two deltas; it must be taken before d[0] is overwritten.
  d[1] = v.lastDelta - d[0];
  d[0] = v.lastDelta;
  const int predicted =
      ((8 * v.lastChar + k[0] * d[0] + k[1] * d[1] + k[2] * d[2] + k[3] * d[3] + k[4] * s.channelDelta) >> 3) & 0xFF;
  const uint32_t ch = static_cast<uint32_t>(predicted) - delta;
  // The error is scaled by 8 to match the weighted sum, which is shifted right by 3.
  const int e = static_cast<int8_t>(static_cast<uint8_t>(delta)) * 8;
  const int others[5] = {d[0], d[1], d[2], d[3], s.channelDelta};
  v.dif[0] += static_cast<uint32_t>(std::abs(e));
  for (int i = 0; i < 5; ++i) {
    // Lowering a weight by one would have changed the error to e - others[i], raising it to e +
    // others[i]. The odd entries of dif therefore stand for a decrease and the even ones for an
    // increase.
    v.dif[1 + 2 * i] += static_cast<uint32_t>(std::abs(e - others[i]));
    v.dif[2 + 2 * i] += static_cast<uint32_t>(std::abs(e + others[i]));
  }
  // channelDelta is shared between the channels, so the next channel's prediction uses the delta
  // of this one.
  s.channelDelta = v.lastDelta = static_cast<int8_t>(static_cast<uint8_t>(ch - static_cast<uint32_t>(v.lastChar)));
  v.lastChar = static_cast<int>(ch & 0xFF);
  if ((v.count & 0x1F) == 0) {
    // Every 32 bytes the coefficient whose change would have predicted best moves by one.
    uint32_t minDif = v.dif[0], best = 0;
    v.dif[0] = 0;
    for (uint32_t i = 1; i < 11; ++i) {
      if (v.dif[i] < minDif) {
        minDif = v.dif[i];
        best = i;
      }
      v.dif[i] = 0;
    }
    if (best > 0) {
      // Entries 1 and 2 belong to k[0], and so on up to 9 and 10 for k[4]; entry 0 means no change
      // was better.
      int& c = k[(best - 1) / 2];
      if (best & 1) {
        if (c >= -16) --c;
      } else if (c < 16) {
        ++c;
      }
    }
  }
  return static_cast<uint8_t>(ch);
}

// Tables, repeat distances and audio history stay in s between calls, so a later item of a solid
// stream goes on where the previous one stopped.
Status DecodeRar20(RarBits& b, RarWindow& w, Rar20State& s) {
  if (s.damaged) return Status::kCorrupt;
  if (!s.tablesRead) {
    Status t = ReadTables(b, s);
    if (t != Status::kOk) return t;
  }
  for (;;) {
    if (w.NeedsFlush()) {
      Status f = w.Flush();
      if (f != Status::kOk) return f;
    }
    if (w.ItemFull()) {
      ReadTrailingTables(b, s);
      return Status::kOk;
    }
    if (b.Overrun()) return Status::kTruncated;
    if (s.audioBlock) {
      const uint32_t sym = s.audio[s.curChannel].Decode(b);
      if (sym == 256) {
        Status t = ReadTables(b, s);
        if (t != Status::kOk) return t;
        continue;
      }
      if (b.Overrun()) return Status::kTruncated;  // the symbol was cut: none of it is sound
      w.Put(Rar20AudioByte(s, sym));
      // Channels are interleaved byte by byte, so each decoded byte moves on to the next channel's
      // table and history.
      if (++s.curChannel == s.channels) s.curChannel = 0;
      continue;
    }
    const uint32_t sym = s.main.Decode(b);
    if (sym < 256) {
      if (b.Overrun()) return Status::kTruncated;
      w.Put(static_cast<uint8_t>(sym));
      continue;
    }
    uint32_t len = 0;
    uint64_t dist = 0;
    if (sym >= 270) {
      const uint32_t n = sym - 270;
      len = kRarLengthBase[n] + 3u + b.Get(kRarLengthBits[n]);
      const uint32_t dn = s.dist.Decode(b);
      dist = kRarDist.base[dn] + 1u + b.Get(kRarDist.bits[dn]);
      // Distant matches are coded shorter than they are: from 0x2000 one is added to the length,
      // from 0x40000 two.
      if (dist >= 0x2000) {
        ++len;
        if (dist >= 0x40000) ++len;
      }
    } else if (sym == 269) {
      Status t = ReadTables(b, s);
      if (t != Status::kOk) return t;
      continue;
    } else if (sym == 256) {
      len = s.lastLen;
      dist = s.lastDist;
    } else if (sym < 261) {
      // Symbol 257 takes the newest distance in the ring and 260 the oldest of the four.
      dist = s.oldDist[(s.oldDistPtr - (sym - 256)) & 3];
      const uint32_t n = s.rep.Decode(b);
      len = kRarLengthBase[n] + 2u + b.Get(kRarLengthBits[n]);
      if (dist >= 0x101) {
        ++len;
        if (dist >= 0x2000) {
          ++len;
          if (dist >= 0x40000) ++len;
        }
      }
    } else {
      const uint32_t n = sym - 261;
      dist = kRarShortBase[n] + 1u + b.Get(kRarShortBits[n]);
      len = 2;
    }
    // Repeated matches are stored as well, so the ring can hold the same distance more than once.
    s.oldDist[s.oldDistPtr++ & 3] = dist;
    s.lastDist = dist;
    s.lastLen = len;
    // Checked before the copy, so a match whose bits ran past the end writes nothing.
    if (b.Overrun()) return Status::kTruncated;
    // Repeating the match before any was made copies nothing.
    if (len > 0 && !w.Copy(dist, len)) return Status::kCorrupt;
  }
}

}  // namespace ytk::archive
