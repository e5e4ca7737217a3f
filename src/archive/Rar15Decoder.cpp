// The RAR 1.5 method (unpack version 15): LZ without sent tables. Literals, distances and flag
// bytes are places in alphabets that reorder themselves as they are used; the places travel in
// one of a few fixed prefix codes, picked by running averages of what came before. A flag byte
// says, bit by bit, whether a literal, a short or a long match follows; after a run of
// literals, literals follow without flags until an escape.
#include <algorithm>

#include "archive/RarLz.h"

namespace ytk::archive {

namespace {

// A fixed prefix code, given as how many values take each code length (1 to 12); values are
// numbered from 0 in code order.
struct FixedCode {
  uint8_t count[13];
};
// Places 0..256 at several skews, from flat-topped to nearly flat.
constexpr FixedCode kPlace0 = {{0, 0, 0, 0, 8, 8, 8, 9, 0, 0, 0, 0, 224}};
constexpr FixedCode kPlace1 = {{0, 0, 0, 0, 0, 4, 40, 16, 16, 4, 0, 47, 130}};
constexpr FixedCode kPlace2 = {{0, 0, 0, 0, 0, 2, 5, 46, 64, 116, 24, 0, 0}};
constexpr FixedCode kPlace3 = {{0, 0, 0, 0, 0, 0, 2, 14, 202, 33, 6, 0, 0}};
constexpr FixedCode kPlace4 = {{0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0}};
// Lengths 0..255.
constexpr FixedCode kLength1 = {{0, 0, 2, 1, 2, 2, 4, 5, 4, 4, 8, 0, 224}};
constexpr FixedCode kLength2 = {{0, 0, 0, 5, 2, 2, 4, 5, 4, 4, 8, 2, 220}};

// The codes of a short match, as the top bits of a byte and their length: lengths 2 to 10 at
// a recent short distance (0-8), the last match again (9), the four last distances (10-13)
// and a distance of 32 KiB or more (14). Two sets, chosen by the average short length.
struct ShortCode {
  uint8_t bits;
  uint8_t len;
};
constexpr int kShortCodes = 15;
constexpr ShortCode kShortA[kShortCodes] = {{0x00, 1}, {0xA0, 3}, {0xD0, 4}, {0xE0, 4}, {0xF0, 5},
                                            {0xF8, 6}, {0xFC, 7}, {0xFE, 8}, {0xFF, 8}, {0xC0, 4},
                                            {0x80, 4}, {0x90, 5}, {0x98, 6}, {0x9C, 6}, {0xB0, 4}};
constexpr ShortCode kShortB[kShortCodes] = {{0x00, 2}, {0x40, 3}, {0x60, 3}, {0xA0, 3}, {0xD0, 4},
                                            {0xE0, 4}, {0xF0, 5}, {0xF8, 6}, {0xFC, 6}, {0xC0, 4},
                                            {0x80, 4}, {0x90, 5}, {0x98, 6}, {0x9C, 6}, {0xB0, 4}};
// Which code of each set buf60 lengthens by one bit, making room for code 14.
constexpr int kShortLongerA = 1;
constexpr int kShortLongerB = 3;
constexpr int kShortFarCode = 14;

constexpr uint32_t kShortAvgLimit = 37;

struct Codes {
  RarHuffman place[5], length1, length2;
  Codes() {
    const FixedCode* places[5] = {&kPlace0, &kPlace1, &kPlace2, &kPlace3, &kPlace4};
    for (int i = 0; i < 5; ++i) Build(place[i], *places[i]);
    Build(length1, kLength1);
    Build(length2, kLength2);
  }
  static void Build(RarHuffman& h, const FixedCode& c) {
    uint8_t len[257];
    int n = 0;
    for (int l = 1; l <= 12; ++l)
      for (int k = 0; k < c.count[l]; ++k) len[n++] = static_cast<uint8_t>(l);
    h.Build(len, n);
  }
};

const Codes& FixedCodes() {
  static const Codes codes;
  return codes;
}

void Start(Rar15State& s) {
  for (uint32_t i = 0; i < 256; ++i) {
    s.chars.entry[i] = s.dists.entry[i] = static_cast<uint16_t>(i << 8);
    s.flags.entry[i] = static_cast<uint16_t>(((0u - i) & 0xFF) << 8);
    s.shortDists[i] = static_cast<uint8_t>(i);
  }
  std::fill(std::begin(s.chars.next), std::end(s.chars.next), 0);
  std::fill(std::begin(s.flags.next), std::end(s.flags.next), 0);
  s.chars.maxCount = 0xA1;
  s.dists.maxCount = s.flags.maxCount = 0xFF;
  s.dists.Rescale();
  s.avrPlc = 0x3500;
  s.avrPlcB = s.avrLn1 = s.avrLn2 = s.avrLn3 = 0;
  s.numHuf = 0;
  s.buf60 = false;
  s.maxDist3 = 0x2001;
  s.nhfb = s.nlzb = 0x80;
  s.started = true;
}

Status Match(RarWindow& w, uint64_t dist, uint32_t len) {
  // Repeating the last match before any was made copies nothing.
  if (len == 0) return Status::kOk;
  return w.Copy(dist, len) ? Status::kOk : Status::kCorrupt;
}

Status ReadFlags(RarBits& b, Rar15State& s) {
  const uint32_t place = FixedCodes().place[2].Decode(b);
  // The compressor never sends the last place for a flag byte.
  if (place > 255) return Status::kCorrupt;
  s.flagBuf = s.flags.Take(place);
  return Status::kOk;
}

Status NextFlag(RarBits& b, Rar15State& s, bool* bit) {
  if (--s.flagsLeft < 0) {
    Status st = ReadFlags(b, s);
    if (st != Status::kOk) return st;
    s.flagsLeft = 7;
  }
  *bit = (s.flagBuf & 0x80) != 0;
  s.flagBuf = (s.flagBuf << 1) & 0xFF;
  return Status::kOk;
}

void Remember(Rar15State& s, uint64_t dist, uint32_t len) {
  s.oldDist[s.oldDistPtr++ & 3] = dist;
  s.lastDist = dist;
  s.lastLen = len;
}

Status Literal(RarBits& b, RarWindow& w, Rar15State& s) {
  const Codes& c = FixedCodes();
  const int table = s.avrPlc > 0x75FF ? 4 : s.avrPlc > 0x5DFF ? 3 : s.avrPlc > 0x35FF ? 2 : s.avrPlc > 0x0DFF ? 1 : 0;
  uint32_t place = c.place[table].Decode(b);
  if (s.stMode) {
    // Without flags, place N travels as N + 1 (255 as 256); 0 escapes.
    if (place == 0) {
      if (b.Get(1)) {
        s.numHuf = 0;
        s.stMode = false;
        return b.Overrun() ? Status::kTruncated : Status::kOk;
      }
      const uint32_t len = b.Get(1) ? 4 : 3;
      const uint64_t dist = (uint64_t{c.place[2].Decode(b)} << 5) | b.Get(5);
      if (b.Overrun()) return Status::kTruncated;
      return Match(w, dist, len);
    }
    --place;
  } else {
    place &= 0xFF;
    // A long run of literals at a flag byte's end goes on without flags.
    if (s.numHuf++ >= 16 && s.flagsLeft == 0) s.stMode = true;
  }
  if (b.Overrun()) return Status::kTruncated;
  s.avrPlc += place;
  s.avrPlc -= s.avrPlc >> 8;
  s.nhfb += 16;
  if (s.nhfb > 0xFF) {
    s.nhfb = 0x90;
    s.nlzb >>= 1;
  }
  w.Put(static_cast<uint8_t>(s.chars.Take(place)));
  return Status::kOk;
}

Status ShortMatch(RarBits& b, RarWindow& w, Rar15State& s) {
  const Codes& c = FixedCodes();
  s.numHuf = 0;
  if (s.repeats == 2) {
    // After two repeats of the last match in a row, one bit says whether a third follows.
    if (b.Get(1)) {
      if (b.Overrun()) return Status::kTruncated;
      return Match(w, s.lastDist, s.lastLen);
    }
    s.repeats = 0;
  }
  const bool setA = s.avrLn1 < kShortAvgLimit;
  const ShortCode* codes = setA ? kShortA : kShortB;
  const int longer = setA ? kShortLongerA : kShortLongerB;
  const uint32_t top = b.Peek(8);
  int code = 0;
  for (; code < kShortCodes; ++code) {
    if (code == kShortFarCode && !s.buf60) continue;
    const int len = codes[code].len + (code == longer && s.buf60 ? 1 : 0);
    if (((top ^ codes[code].bits) & (0xFF00u >> len) & 0xFF) == 0) {
      b.Skip(len);
      break;
    }
  }
  // Both sets are complete codes, so one always matches.
  if (code == kShortCodes) return Status::kCorrupt;
  if (code == 9) {
    ++s.repeats;
    if (b.Overrun()) return Status::kTruncated;
    return Match(w, s.lastDist, s.lastLen);
  }
  s.repeats = 0;
  if (code == kShortFarCode) {
    const uint32_t len = c.length2.Decode(b) + 5;
    const uint64_t dist = b.Get(15) | 0x8000u;
    s.lastDist = dist;
    s.lastLen = len;
    if (b.Overrun()) return Status::kTruncated;
    return Match(w, dist, len);
  }
  if (code > 9) {
    const uint64_t dist = s.oldDist[(s.oldDistPtr - static_cast<uint32_t>(code - 9)) & 3];
    const uint32_t lenCode = c.length1.Decode(b);
    if (b.Overrun()) return Status::kTruncated;
    // The longest length at the last distance switches buf60 instead.
    if (lenCode == 255 && code == 10) {
      s.buf60 = !s.buf60;
      return Status::kOk;
    }
    uint32_t len = lenCode + 2;
    if (dist > 256) ++len;
    if (dist >= s.maxDist3) ++len;
    Remember(s, dist, len);
    return Match(w, dist, len);
  }
  s.avrLn1 += static_cast<uint32_t>(code);
  s.avrLn1 -= s.avrLn1 >> 4;
  const uint32_t place = c.place[2].Decode(b) & 0xFF;
  if (b.Overrun()) return Status::kTruncated;
  const uint8_t d = s.shortDists[place];
  if (place > 0) {
    s.shortDists[place] = s.shortDists[place - 1];
    s.shortDists[place - 1] = d;
  }
  const uint32_t len = static_cast<uint32_t>(code) + 2;
  Remember(s, uint64_t{d} + 1, len);
  return Match(w, uint64_t{d} + 1, len);
}

Status LongMatch(RarBits& b, RarWindow& w, Rar15State& s) {
  const Codes& c = FixedCodes();
  s.numHuf = 0;
  s.nlzb += 16;
  if (s.nlzb > 0xFF) {
    s.nlzb = 0x90;
    s.nhfb >>= 1;
  }
  const uint32_t oldAvr2 = s.avrLn2;
  uint32_t len;
  if (s.avrLn2 >= 122) {
    len = c.length2.Decode(b);
  } else if (s.avrLn2 >= 64) {
    len = c.length1.Decode(b);
  } else {
    // Short on average: up to 7 zeros ended by a one, or eight zeros and the length's byte.
    const uint32_t bits = b.Peek(16);
    if (bits < 0x100) {
      len = bits;
      b.Skip(16);
    } else {
      len = 0;
      while (!((bits << len) & 0x8000)) ++len;
      b.Skip(static_cast<int>(len) + 1);
    }
  }
  s.avrLn2 += len;
  s.avrLn2 -= s.avrLn2 >> 5;
  const int table = s.avrPlcB > 0x28FF ? 2 : s.avrPlcB > 0x6FF ? 1 : 0;
  const uint32_t place = c.place[table].Decode(b);
  s.avrPlcB += place;
  s.avrPlcB -= s.avrPlcB >> 8;
  // The alphabet gives the distance's high bits, seven more follow.
  const uint32_t high = s.dists.Take(place & 0xFF);
  const uint64_t dist = (high << 7) | b.Get(7);
  if (b.Overrun()) return Status::kTruncated;
  const uint32_t oldAvr3 = s.avrLn3;
  if (len != 1 && len != 4) {
    if (len == 0 && dist <= s.maxDist3) {
      ++s.avrLn3;
      s.avrLn3 -= s.avrLn3 >> 8;
    } else if (s.avrLn3 > 0) {
      --s.avrLn3;
    }
  }
  len += 3;
  if (dist >= s.maxDist3) ++len;
  if (dist <= 256) len += 8;
  s.maxDist3 = oldAvr3 > 0xB0 || (s.avrPlc >= 0x2A00 && oldAvr2 < 0x40) ? 0x7F00 : 0x2001;
  Remember(s, dist, len);
  return Match(w, dist, len);
}

}  // namespace

void Rar15State::Alphabet::Rescale() {
  for (uint32_t i = 0; i < 256; ++i) entry[i] = static_cast<uint16_t>((entry[i] & 0xFF00) | (7 - i / 32));
  std::fill(std::begin(next), std::end(next), 0);
  for (uint32_t k = 0; k < 7; ++k) next[k] = static_cast<uint8_t>((7 - k) * 32);
}

uint32_t Rar15State::Alphabet::Take(uint32_t place) {
  const uint32_t value = entry[place] >> 8;
  uint32_t to;
  for (;;) {
    const uint32_t count = entry[place] & 0xFF;
    to = next[count]++;
    if (count + 1 <= maxCount) break;
    Rescale();
  }
  const uint16_t moved = static_cast<uint16_t>(entry[place] + 1);
  entry[place] = entry[to];
  entry[to] = moved;
  return value;
}

Status DecodeRar15(RarBits& b, RarWindow& w, Rar15State& s) {
  if (!s.started) Start(s);
  s.flagBuf = 0;
  s.flagsLeft = 0;
  s.stMode = false;
  s.repeats = 0;
  if (w.ItemFull()) return Status::kOk;
  Status st = ReadFlags(b, s);
  if (st != Status::kOk) return st;
  s.flagsLeft = 8;
  for (;;) {
    if (w.NeedsFlush()) {
      st = w.Flush();
      if (st != Status::kOk) return st;
    }
    if (w.ItemFull()) return Status::kOk;
    if (b.Overrun()) return Status::kTruncated;
    if (s.stMode) {
      st = Literal(b, w, s);
    } else {
      // 1: the op that has been winning; 01: the other; 00: a short match.
      bool bit = false;
      st = NextFlag(b, s, &bit);
      if (st != Status::kOk) return st;
      const bool lzAhead = s.nlzb > s.nhfb;
      if (bit) {
        st = lzAhead ? LongMatch(b, w, s) : Literal(b, w, s);
      } else {
        st = NextFlag(b, s, &bit);
        if (st != Status::kOk) return st;
        if (bit)
          st = lzAhead ? Literal(b, w, s) : LongMatch(b, w, s);
        else
          st = ShortMatch(b, w, s);
      }
    }
    if (st != Status::kOk) return st;
  }
}

}  // namespace ytk::archive
