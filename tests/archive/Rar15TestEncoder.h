// A test-side compressor of the RAR 1.5 method. It mirrors the decoder's adaptive alphabets and
// running averages, finds matches greedily, and with a seed varies its choices (shorter
// matches, literals instead of matches, runs of literals without flags, the far-distance
// switch) so that every kind of code the format has is sent; the counts say which were.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/Rar20TestEncoder.h"

namespace ytktest {

using Rar15Counts = Rar20Counts;

// How the compressor chooses.
struct Rar15Style {
  uint32_t seed = 1;
  bool matches = true;        // false: literals only
  bool shortOnly = false;     // prefer the short-match codes wherever they fit
  // A value of 1 varies every choice, because Rand() % 1 is 0.
  uint32_t wobble = 0;        // 1 in N choices is varied at random (0: never)
};

// The object holds the state of one stream and never resets it as a whole. A second Encode call
// continues the same solid stream, so an independent stream needs a new object.
class Rar15TestEncoder {
 public:
  Rar15TestEncoder() {
    for (int i = 0; i < 5; ++i) place_[i] = Code(kPlaceCounts[i]);
    length1_ = Code(kLength1Counts);
    length2_ = Code(kLength2Counts);
    // Each entry has its value in the high byte and a use count of 0 in the low byte. The flag
    // values start in the order 0, 255, 254 and so on down to 1.
    for (uint32_t i = 0; i < 256; ++i) {
      chars_.e[i] = dists_.e[i] = static_cast<uint16_t>(i << 8);
      flags_.e[i] = static_cast<uint16_t>(((256 - i) & 0xFF) << 8);
      shortDists_[i] = static_cast<uint8_t>(i);
    }
    chars_.max = 0xA1;
    dists_.max = flags_.max = 0xFF;
    // This gives the distance alphabet graded counts from the start. It also counts as one
    // rescale, which is why EncodeItem reports only a number above 1.
    dists_.Rescale();
  }

  // Items are the items of one solid stream, encoded in order by one compressor.
  std::vector<std::string> Encode(const std::vector<std::string>& items, const Rar15Style& style,
                                  Rar15Counts* counts) {
    counts_ = counts;
    style_ = style;
    rng_ = style.seed * 2654435761u + 1;
    std::vector<std::string> out;
    for (const std::string& it : items) {
      // Earlier items stay in all_, so matches can reach back into them; the item begins where the
      // old text ended.
      const size_t start = all_.size();
      all_ += it;
      out.push_back(EncodeItem(start, all_.size()));
    }
    return out;
  }

 private:
  struct Prefix {
    std::vector<uint32_t> code;
    std::vector<uint8_t> len;
  };
  struct Piece {
    uint32_t bits;
    int n;
    int flagByte;  // >= 0: the flag byte of that number, coded when all its bits are known
  };
  // The decoder's self-ordering alphabets, mirrored.
  struct Alphabet {
    // Places are grouped by falling use count, and next[c] is the first place of the group with
    // count c.
    uint16_t e[256];
    uint8_t next[256] = {};
    uint32_t max = 0;
    int rescales = 0;
    void Rescale() {
      // The order of the values stays; only the counts change. Places 0 to 31 get 7, places 32 to
      // 63 get 6, and so on down to 0 for the last 32.
      for (uint32_t i = 0; i < 256; ++i) e[i] = static_cast<uint16_t>((e[i] & 0xFF00) | (7 - i / 32));
      std::fill(std::begin(next), std::end(next), 0);
      // Points each count at its group: next[0] is 224 and next[6] is 32. next[7] keeps the 0 from
      // the fill, as that group starts at the front.
      for (uint32_t k = 0; k < 7; ++k) next[k] = static_cast<uint8_t>(224 - 32 * k);
      ++rescales;
    }
    uint32_t Find(uint32_t value) const {
      for (uint32_t i = 0; i < 256; ++i)
        if ((e[i] >> 8) == value) return i;
      // Not reached for a byte value, since the swaps in Use keep the 256 values a permutation.
      return 0;
    }
    void Use(uint32_t place) {
      while ((e[place] & 0xFFu) + 1 > max) Rescale();
      // The used entry swaps with the first of its group and joins the group before it. Just after
      // a rescale, place 40 has count 6, so it moves to place 32 and next[6] becomes 33. The
      // rescale loop above keeps the count from carrying into the value byte.
      const uint32_t to = next[e[place] & 0xFF]++;
      const uint16_t moved = static_cast<uint16_t>(e[place] + 1);
      e[place] = e[to];
      e[to] = moved;
    }
  };
  enum class Op { kLiteral, kRepeatBit, kRepeatLast, kOld, kShort, kFar, kToggle, kLong };
  struct Choice {
    Op op = Op::kLiteral;
    // With the default length of 1, a default Choice is a one-byte literal.
    size_t len = 1;
    uint64_t dist = 0;
    uint32_t k = 0;  // old distance number, short place
  };

  // Entry l of a row is the number of codes of l bits. Each row adds up to 257 symbols, one more
  // than there are places, because flagless mode shifts literals up by one to free symbol 0.
  static constexpr uint8_t kPlaceCounts[5][13] = {{0, 0, 0, 0, 8, 8, 8, 9, 0, 0, 0, 0, 224},
                                                  {0, 0, 0, 0, 0, 4, 40, 16, 16, 4, 0, 47, 130},
                                                  {0, 0, 0, 0, 0, 2, 5, 46, 64, 116, 24, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 2, 14, 202, 33, 6, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0}};
  static constexpr uint8_t kLength1Counts[13] = {0, 0, 2, 1, 2, 2, 4, 5, 4, 4, 8, 0, 224};
  static constexpr uint8_t kLength2Counts[13] = {0, 0, 0, 5, 2, 2, 4, 5, 4, 4, 8, 2, 220};
  // Short-match codes (top bits of a byte, length) of the two sets.
  static constexpr uint8_t kShortBits[2][15] = {
      {0x00, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0},
      {0x00, 0x40, 0x60, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFC, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0}};
  static constexpr uint8_t kShortLen[2][15] = {{1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4},
                                               {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4}};

  // Symbols are numbered by rising code length, so low places and short lengths get the short
  // codes.
  static Prefix Code(const uint8_t (&counts)[13]) {
    Prefix p;
    for (int l = 1; l <= 12; ++l)
      for (int k = 0; k < counts[l]; ++k) p.len.push_back(static_cast<uint8_t>(l));
    p.code = TestCanonicalCodes(p.len);
    return p;
  }

  void Count(const char* kind) {
    if (counts_) ++counts_->kinds[kind];
  }
  uint32_t Rand() {
    rng_ = rng_ * 1103515245u + 12345u;
    return rng_ >> 8;
  }
  bool Wobble() { return style_.wobble && Rand() % style_.wobble == 0; }

  void Put(uint32_t bits, int n) { pieces_.push_back({bits, n, -1}); }
  void Put(const Prefix& p, uint32_t v) { Put(p.code[v], p.len[v]); }
  // Flags fill a byte from the top bit down. A new byte is opened only when a flag needs it, which
  // fixes where it stands among the other pieces.
  void Flag(bool bit) {
    if (--flagsLeft_ < 0) {
      NewFlagByte();
      flagsLeft_ = 7;
    }
    flagValues_.back() |= static_cast<uint32_t>(bit) << flagsLeft_;
  }
  // Reserves the byte's position in the stream; its value is complete only after later flags, so
  // it is coded at the end of EncodeItem.
  void NewFlagByte() {
    pieces_.push_back({0, 0, static_cast<int>(flagValues_.size())});
    flagValues_.push_back(0);
  }

  // The source may overlap the bytes being matched, so distance 1 describes a run. The limit at
  // end keeps a match inside its item.
  size_t MatchLen(size_t p, uint64_t d, size_t end, size_t most) const {
    if (d == 0 || d > p) return 0;
    size_t n = 0;
    while (n < most && p + n < end && all_[p + n] == all_[p + n - d]) ++n;
    return n;
  }
  uint32_t ShortSet() const { return avrLn1_ < 37 ? 0 : 1; }
  int ShortCodeLen(int code) const {
    const uint32_t set = ShortSet();
    // While far codes are on, one code grows from 3 to 4 bits, 101 to 1010, which leaves 1011 free
    // for the far code at index 14.
    return kShortLen[set][code] + (buf60_ && code == (set == 0 ? 1 : 3) ? 1 : 0);
  }
  void PutShortCode(int code) {
    const int n = ShortCodeLen(code);
    Put(kShortBits[ShortSet()][code] >> (8 - n), n);
  }
  int LiteralTable() const {
    return avrPlc_ > 0x75FF ? 4 : avrPlc_ > 0x5DFF ? 3 : avrPlc_ > 0x35FF ? 2 : avrPlc_ > 0x0DFF ? 1 : 0;
  }
  // The shortest length worth coding rises with distance: an old distance above 256 adds one, and
  // one at or past maxDist3_ adds another.
  uint32_t OldAdj(uint64_t d) const { return (d > 256) + (d >= maxDist3_); }
  uint32_t LongAdj(uint64_t d) const { return (d >= maxDist3_) + (d <= 256 ? 8 : 0); }
  void Remember(uint64_t d, size_t len) {
    // A ring of the last four distances; oldPtr_ runs on and is masked, so oldPtr_ - 1 is the
    // newest.
    oldDist_[oldPtr_++ & 3] = d;
    lastDist_ = d;
    lastLen_ = len;
  }

  // The ways the bytes at P can be sent while flags are in use; the longest is taken.
  Choice Choose(size_t p, size_t end) {
    std::vector<Choice> c;
    c.push_back({});
    if (style_.matches) {
      // A repeat carries no length of its own, so the whole of the last length must match.
      if (lastLen_ > 0 && MatchLen(p, lastDist_, end, lastLen_) == lastLen_)
        c.push_back({repeats_ == 2 ? Op::kRepeatBit : Op::kRepeatLast, lastLen_, lastDist_, 0});
      for (uint32_t k = 1; k <= 4; ++k) {
        const uint64_t d = oldDist_[(oldPtr_ - k) & 3];
        // The newest distance stops one short, at symbol 254, because symbol 255 with that code is
        // the far switch.
        const size_t most = 2 + OldAdj(d) + (k == 1 ? 254 : 255);
        const size_t n = MatchLen(p, d, end, most);
        if (n >= 2 + OldAdj(d)) c.push_back({Op::kOld, n, d, k});
      }
      for (uint32_t place = 0; place < 256; ++place) {
        const size_t n = MatchLen(p, uint64_t{shortDists_[place]} + 1, end, 10);
        if (n >= 2 && n > c.back().len) c.push_back({Op::kShort, n, uint64_t{shortDists_[place]} + 1, place});
      }
      Choice best = BestHashed(p, end);
      if (best.len >= 5 && best.dist >= 0x8000) {
        if (buf60_) {
          c.push_back({Op::kFar, std::min<size_t>(best.len, 260), best.dist, 0});
        } else {
          // The switch sends no data. It borrows the match's length to win the comparison, and the
          // far match is then considered at the same position.
          c.push_back({Op::kToggle, 0, 0, 0});
          c.back().len = best.len;  // worth a switch
        }
      }
      if (best.dist > 0 && best.dist < 0x8000 && best.len >= 3 + LongAdj(best.dist))
        c.push_back({Op::kLong, std::min<size_t>(best.len, 258 + LongAdj(best.dist)), best.dist, 0});
      // Now and then turns far codes off again; 1000 exceeds every real match length, so this wins
      // unless the choice is varied.
      if (buf60_ && Rand() % 512 == 0) c.push_back({Op::kToggle, 1000, 0, 0});
    }
    Choice pick = c[0];
    // The strict comparison keeps the earlier candidate on a tie, so an old distance or short code
    // beats a long match of equal length.
    for (const Choice& x : c)
      if (x.len > pick.len) pick = x;
    if (style_.shortOnly) {
      Choice shortest{};
      for (const Choice& x : c)
        if (x.op != Op::kLong && x.op != Op::kLiteral && x.len > shortest.len) shortest = x;
      if (shortest.op != Op::kLiteral) pick = shortest;
    }
    if (Wobble()) {
      // A varied choice: another candidate, or the chosen match cut shorter.
      pick = c[Rand() % c.size()];
      if ((pick.op == Op::kLong || pick.op == Op::kOld || pick.op == Op::kFar) && Rand() % 2) {
        // A cut must not go below the smallest length the code can express, or the length symbol
        // would be negative.
        const size_t least = pick.op == Op::kLong ? 3 + LongAdj(pick.dist) : pick.op == Op::kOld ? 2 + OldAdj(pick.dist) : 5;
        pick.len = least + Rand() % (pick.len - least + 1);
      }
    }
    return pick;
  }

  Choice BestHashed(size_t p, size_t end) const {
    Choice best;
    best.len = 0;
    if (p + 3 > end) return best;
    for (size_t q = head_[Hash(p)], steps = 0; q != kNone && steps < 48; q = prev_[q], ++steps) {
      const uint64_t d = p - q;
      // The chain runs from newest to oldest, so all further positions are too distant as well.
      if (d > 0xFFFF) break;
      // Real bytes are compared, so hash collisions do no harm. The limit covers the longest long
      // match, 258 + 8 = 266.
      const size_t n = MatchLen(p, d, end, 267);
      if (n > best.len) best = {Op::kLong, n, d, 0};
    }
    return best;
  }
  uint32_t Hash(size_t p) const {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(all_[p + i])); };
    return ((b(0) << 10) ^ (b(1) << 5) ^ b(2)) & (kHashSize - 1);
  }
  void Insert(size_t p, size_t n, size_t end) {
    for (size_t i = p; i < p + n; ++i) {
      // A hash takes three bytes, so the last two positions of an item are not entered.
      if (i + 3 > end) break;
      const uint32_t h = Hash(i);
      prev_[i] = head_[h];
      head_[h] = i;
    }
  }

  void Literal(uint8_t c) {
    const uint32_t place = chars_.Find(c);
    const int table = LiteralTable();
    if (stMode_) {
      // Symbol 0 is the escape in this mode, so places move up by one.
      Put(place_[table], place + 1);
      Count("literal without flags");
    } else {
      Put(place_[table], place);
      // After more than 16 literals with no match between them, flags stop, but only once the
      // current flag byte is used up.
      if (numHuf_++ >= 16 && flagsLeft_ == 0) {
        stMode_ = true;
        Count("flags stop");
      }
    }
    static const char* kTable[5] = {"literal code 0", "literal code 1", "literal code 2", "literal code 3",
                                    "literal code 4"};
    Count(kTable[table]);
    // A running average scaled by 256: if places stay at 20, it settles near 0x1400, which selects
    // table 1. The table for this literal was picked before the update.
    avrPlc_ += place;
    avrPlc_ -= avrPlc_ >> 8;
    // nhfb_ and nlzb_ weigh literals against long matches, and EncodeItem uses them to decide
    // which gets the one-bit flag. From 0x80, the eighth literal reaches 0x100, so nhfb_ drops to
    // 0x90 and nlzb_ is halved.
    nhfb_ += 16;
    if (nhfb_ > 0xFF) {
      nhfb_ = 0x90;
      nlzb_ >>= 1;
    }
    chars_.Use(place);
  }

  void LongMatch(size_t len, uint64_t dist) {
    numHuf_ = 0;
    nlzb_ += 16;
    if (nlzb_ > 0xFF) {
      nlzb_ = 0x90;
      nhfb_ >>= 1;
    }
    // The limit set at the end depends on the averages as they were before this match.
    const uint32_t oldAvr2 = avrLn2_;
    const uint32_t v = static_cast<uint32_t>(len - 3 - LongAdj(dist));
    if (avrLn2_ >= 122) {
      Put(length2_, v);
      Count("long length code 2");
    } else if (avrLn2_ >= 64) {
      Put(length1_, v);
      Count("long length code 1");
    } else if (v < 8) {
      // Sends v zeros and then a one, so 3 becomes 0001.
      Put(1, static_cast<int>(v) + 1);
      Count("long length unary");
    } else {
      // Eight zero bits, which no unary code begins with, and then the length byte.
      Put(v, 16);
      Count("long length byte");
    }
    avrLn2_ += v;
    avrLn2_ -= avrLn2_ >> 5;
    const int table = avrPlcB_ > 0x28FF ? 2 : avrPlcB_ > 0x6FF ? 1 : 0;
    static const char* kTable[3] = {"long distance code 0", "long distance code 1", "long distance code 2"};
    Count(kTable[table]);
    // The distance is below 0x8000, so its upper part fits the 256-value alphabet; the low 7 bits
    // go out plain.
    const uint32_t place = dists_.Find(static_cast<uint32_t>(dist >> 7));
    Put(place_[table], place);
    avrPlcB_ += place;
    avrPlcB_ -= avrPlcB_ >> 8;
    dists_.Use(place);
    Put(static_cast<uint32_t>(dist & 0x7F), 7);
    const uint32_t oldAvr3 = avrLn3_;
    if (v != 1 && v != 4) {
      if (v == 0 && dist <= maxDist3_) {
        ++avrLn3_;
        avrLn3_ -= avrLn3_ >> 8;
      } else if (avrLn3_ > 0) {
        --avrLn3_;
      }
    }
    if (dist >= maxDist3_) Count(maxDist3_ == 0x7F00 ? "long past the high step" : "long past the low step");
    if (dist <= 256) Count("long near");
    if (oldAvr3 > 0xB0) Count("high step after many shortest matches");
    // Set last, because the length and counts above must use the limit that was in force when the
    // match was chosen.
    maxDist3_ = oldAvr3 > 0xB0 || (avrPlc_ >= 0x2A00 && oldAvr2 < 0x40) ? 0x7F00 : 0x2001;
    Remember(dist, len);
  }

  // The short-match op of choice X; flags already sent.
  void ShortOp(const Choice& x) {
    numHuf_ = 0;
    if (repeats_ == 2) {
      Put(x.op == Op::kRepeatBit ? 1 : 0, 1);
      if (x.op == Op::kRepeatBit) {
        Count("third repeat");
        // repeats_ stays at 2, so the next short operation again starts with this single bit.
        return;
      }
      Count("no third repeat");
      repeats_ = 0;
    }
    if (ShortSet() == 1) Count("short codes of the second set");
    switch (x.op) {
      case Op::kRepeatLast:
        PutShortCode(9);
        ++repeats_;
        Count("repeat last");
        return;
      case Op::kToggle:
        repeats_ = 0;
        PutShortCode(10);
        Put(length1_, 255);
        // Flipped only after the code is written, as ShortCodeLen depends on it.
        buf60_ = !buf60_;
        Count(buf60_ ? "far codes on" : "far codes off");
        return;
      case Op::kFar:
        repeats_ = 0;
        PutShortCode(14);
        Put(length2_, static_cast<uint32_t>(x.len - 5));
        // Far distances run from 0x8000 to 0xFFFF, so the top bit is implied and 15 bits are
        // enough.
        Put(static_cast<uint32_t>(x.dist & 0x7FFF), 15);
        // Only the last match is updated; a far distance does not enter the ring of old ones.
        lastDist_ = x.dist;
        lastLen_ = x.len;
        Count("far");
        return;
      case Op::kOld: {
        repeats_ = 0;
        PutShortCode(static_cast<int>(9 + x.k));
        Put(length1_, static_cast<uint32_t>(x.len - 2 - OldAdj(x.dist)));
        static const char* kOld[4] = {"old 1", "old 2", "old 3", "old 4"};
        Count(kOld[x.k - 1]);
        if (OldAdj(x.dist) == 2) Count("old past both steps");
        Remember(x.dist, x.len);
        return;
      }
      default: {
        repeats_ = 0;
        // Lengths 2 to 10 map to codes 0 to 8. The code must go out before avrLn1_ changes, since
        // that average selects the code set.
        PutShortCode(static_cast<int>(x.len - 2));
        avrLn1_ += static_cast<uint32_t>(x.len - 2);
        avrLn1_ -= avrLn1_ >> 4;
        Put(place_[2], x.k);
        const uint8_t d = shortDists_[x.k];
        // The used distance moves up just one place, so frequent ones drift to the shorter codes.
        if (x.k > 0) {
          shortDists_[x.k] = shortDists_[x.k - 1];
          shortDists_[x.k - 1] = d;
        }
        Count("short");
        Remember(x.dist, x.len);
        return;
      }
    }
  }

  std::string EncodeItem(size_t start, size_t end) {
    // Only the pieces, flags, flagless mode and repeat count start afresh; alphabets, averages and
    // old distances carry over between items.
    pieces_.clear();
    flagValues_.clear();
    flagsLeft_ = 0;
    stMode_ = false;
    repeats_ = 0;
    prev_.resize(all_.size(), kNone);
    if (start < end) {
      NewFlagByte();
      // All eight flags are still unused here, while Flag leaves 7 because it spends one at once.
      // An empty item opens no byte and gives an empty string.
      flagsLeft_ = 8;
    }
    size_t p = start;
    while (p < end) {
      if (stMode_) {
        const Choice best = style_.matches ? BestHashed(p, end) : Choice{Op::kLiteral, 0, 0, 0};
        // The distance is sent as a symbol for dist >> 5 and 5 plain bits. The limit of 8223 gives
        // symbol 256, the last one in the table.
        const bool inReach = best.dist > 0 && best.dist <= 256 * 32 + 31;
        if (best.len >= 3 && inReach && (best.len <= 4 || Rand() % 2)) {
          const size_t len = std::min<size_t>(best.len, 4);
          // The escape symbol, a 0 bit for a match, then one bit choosing length 3 or 4. The
          // averages and old distances are left alone.
          Put(place_[LiteralTable()], 0);
          Put(0, 1);
          Put(len == 4, 1);
          Put(place_[2], static_cast<uint32_t>(best.dist >> 5));
          Put(static_cast<uint32_t>(best.dist & 31), 5);
          Count("match without flags");
          Insert(p, len, end);
          p += len;
        } else if (best.len >= 5 || (style_.matches && Wobble())) {
          // The escape followed by a 1 bit returns to flags; the next Flag call opens a new byte.
          Put(place_[LiteralTable()], 0);
          Put(1, 1);
          numHuf_ = 0;
          stMode_ = false;
          Count("flags again");
        } else {
          Literal(static_cast<uint8_t>(all_[p]));
          Insert(p, 1, end);
          ++p;
        }
        continue;
      }
      const Choice x = Choose(p, end);
      // Must be read before the operation, which can change both counters. When long matches lead,
      // they take flag 1 and literals 01; otherwise the two swap. Short operations take 00 either
      // way.
      const bool lzAhead = nlzb_ > nhfb_;
      if (x.op == Op::kLiteral) {
        if (lzAhead) {
          Flag(false);
          Count("literal after a zero flag");
        }
        Flag(true);
        Literal(static_cast<uint8_t>(all_[p]));
        Insert(p, 1, end);
        ++p;
        continue;
      }
      if (x.op == Op::kLong) {
        if (!lzAhead) Flag(false);
        Flag(true);
        if (lzAhead) Count("long match on a one flag");
        LongMatch(x.len, x.dist);
        Insert(p, x.len, end);
        p += x.len;
        continue;
      }
      Flag(false);
      Flag(false);
      ShortOp(x);
      if (x.op != Op::kToggle) {
        Insert(p, x.len, end);
        p += x.len;
      }
    }
    // The flag bytes, in the order the decoder reads them, through their alphabet.
    MsbBitWriter w;
    // A separate pass works because flags_ is used nowhere else, and its order of use is the order
    // of the bytes in the stream.
    for (const Piece& pc : pieces_) {
      if (pc.flagByte < 0) {
        w.Put(pc.bits, pc.n);
        continue;
      }
      const uint32_t place = flags_.Find(flagValues_[static_cast<size_t>(pc.flagByte)]);
      w.Put(place_[2].code[place], place_[2].len[place]);
      flags_.Use(place);
    }
    if (chars_.rescales) Count("literal alphabet rescaled");
    if (dists_.rescales > 1) Count("distance alphabet rescaled");
    if (flags_.rescales) Count("flag alphabet rescaled");
    return w.Take();
  }

  static constexpr size_t kHashSize = 1 << 15;
  static constexpr size_t kNone = SIZE_MAX;

  Rar15Counts* counts_ = nullptr;
  Rar15Style style_;
  uint32_t rng_ = 1;
  std::string all_;
  // head_ has the newest position for each hash and prev_ links each position to the one before
  // it, ending at kNone.
  std::vector<size_t> head_ = std::vector<size_t>(kHashSize, kNone);
  std::vector<size_t> prev_;
  Prefix place_[5], length1_, length2_;
  Alphabet chars_, dists_, flags_;
  uint8_t shortDists_[256];
  uint32_t avrPlc_ = 0x3500, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
  uint32_t numHuf_ = 0, nhfb_ = 0x80, nlzb_ = 0x80, maxDist3_ = 0x2001;
  bool buf60_ = false;
  // Zero marks an unused slot, which MatchLen rejects.
  uint64_t oldDist_[4] = {};
  uint32_t oldPtr_ = 0;
  uint64_t lastDist_ = 0;
  size_t lastLen_ = 0;
  // Per item.
  std::vector<Piece> pieces_;
  std::vector<uint32_t> flagValues_;
  int flagsLeft_ = 0;
  bool stMode_ = false;
  uint32_t repeats_ = 0;
};

}  // namespace ytktest
