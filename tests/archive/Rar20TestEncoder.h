// A test-side compressor of the RAR 2.0 method: greedy LZ matching over the whole solid stream,
// Huffman tables per block sent as deltas of the previous ones (or fresh), and multimedia blocks
// of one to four channels. It emits every kind of symbol the format has, so the decoder's
// round trip covers each; the counts say which a stream used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "archive/RarLz.h"

namespace ytktest {

// Packs in two passes. The first walks the blocks and turns the input into tokens, while Mirror
// keeps the repeat distances and predictor state a decoder would have at the same point. The
// second builds a block's tables from its finished tokens, writes both through the bit writer and
// cuts the output where an item ends. Hash chains, repeat distances and previous code lengths
// carry over from block to block and item to item, so blocks must be handled in order.
class MsbBitWriter {
 public:
  // Sends the low N bits of V, highest first; with N at 0 nothing is written.
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      cur_ = static_cast<uint8_t>((cur_ << 1) | ((v >> i) & 1));
      if (++bits_ == 8) {
        out_ += static_cast<char>(cur_);
        cur_ = 0;
        bits_ = 0;
      }
    }
  }
  // The bytes so far, the last one padded with zero bits; the writer starts afresh.
  std::string Take() {
    // With 3 bits pending this adds 5 zeros, and filling the byte also resets the pending bits for
    // the next item.
    if (bits_) Put(0, 8 - bits_);
    std::string s;
    s.swap(out_);
    return s;
  }

 private:
  std::string out_;
  uint8_t cur_ = 0;
  int bits_ = 0;
};

// Huffman code lengths of at most MaxLen bits; unused symbols get 0.
inline std::vector<uint8_t> TestCodeLengths(std::vector<uint32_t> freq, int maxLen) {
  const size_t n = freq.size();
  for (;;) {
    std::vector<uint8_t> len(n, 0);
    // The heap yields the lightest node first; equal weights go by the lower id, so the same
    // counts give the same tree.
    struct Node {
      uint64_t w;
      int id;
      bool operator>(const Node& o) const { return w != o.w ? w > o.w : id > o.id; }
    };
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    // Leaves take the first ids in symbol order and joined nodes the ids after them, so the k-th
    // used symbol is node k when depths are measured below.
    std::vector<int> parent;
    for (size_t i = 0; i < n; ++i) {
      if (!freq[i]) continue;
      q.push({freq[i], static_cast<int>(parent.size())});
      parent.push_back(-1);
    }
    std::vector<size_t> leafSym;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) leafSym.push_back(i);
    // A lone symbol would sit at the root with depth 0 and so have no bits to send; it gets one
    // bit instead. With no used symbol at all, the code below returns all zeros.
    if (leafSym.size() == 1) {
      len[leafSym[0]] = 1;
      return len;
    }
    while (q.size() > 1) {
      Node a = q.top();
      q.pop();
      Node b = q.top();
      q.pop();
      const int id = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[a.id] = parent[b.id] = id;
      q.push({a.w + b.w, id});
    }
    int longest = 0;
    for (size_t k = 0; k < leafSym.size(); ++k) {
      int d = 0;
      // A symbol's code length is its number of steps up to the root, whose parent stays -1.
      for (int p = static_cast<int>(k); parent[p] >= 0; p = parent[p]) ++d;
      len[leafSym[k]] = static_cast<uint8_t>(d);
      longest = std::max(longest, d);
    }
    if (longest <= maxLen) return len;
    // Halving rounds up, so a used symbol keeps a weight of at least 1. Repeated rounds drive all
    // weights to 1, where even 298 symbols need only 9 bits, so the outer loop ends for the 15-bit
    // limit used here.
    for (uint32_t& f : freq)
      if (f) f = (f + 1) / 2;  // flatter weights give a shallower tree
  }
}

// Canonical codes: shorter codes first, in symbol order within a length.
inline std::vector<uint32_t> TestCanonicalCodes(const std::vector<uint8_t>& len) {
  // Lengths {2, 1, 2} give the middle symbol 0, then the shift makes the next code 2, so the outer
  // symbols get binary 10 and 11. Lengths above 15 would get no code.
  std::vector<uint32_t> code(len.size(), 0);
  uint32_t next = 0;
  for (int l = 1; l <= 15; ++l) {
    for (size_t i = 0; i < len.size(); ++i)
      if (len[i] == l) code[i] = next++;
    next <<= 1;
  }
  return code;
}

// Channels count only in a multimedia block and must be 1 to 4, since they are sent as channels -
// 1 in two bits.
struct Rar20Block {
  size_t bytes = 0;
  bool audio = false;
  uint32_t channels = 1;
  bool keepOld = false;  // tables as deltas of the previous ones
};

// Kinds of symbols a stream used.
struct Rar20Counts {
  std::map<std::string, int> kinds;
  // Reads through find, so asking for a kind that was not used gives 0 and adds no entry.
  int operator[](const std::string& k) const {
    auto it = kinds.find(k);
    return it == kinds.end() ? 0 : it->second;
  }
};

class Rar20TestEncoder {
 public:
  // Items are the items of one solid stream (a single item: a plain stream). Blocks cover all
  // their bytes in order, each with tables of its own; a block that starts an item after the
  // first has its tables at the end of the item before it.
  std::vector<std::string> Encode(const std::vector<std::string>& items, const std::vector<Rar20Block>& blocks,
                                  Rar20Counts* counts) {
    std::string all;
    std::vector<size_t> itemEnd;
    for (const std::string& it : items) {
      all += it;
      itemEnd.push_back(all.size());
    }
    // Tokens of every block first: a block's tables must hold the symbol that ends it.
    std::vector<std::vector<Tok>> toks(blocks.size());
    size_t pos = 0;
    // One mirror serves the whole stream: a later item may use distances and predictor state left
    // by an earlier one.
    Mirror m;
    // One slot for each 16-bit hash value; -1 marks the end of a chain.
    head_.assign(1 << 16, -1);
    prev_.assign(all.size(), -1);
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
      const Rar20Block& bl = blocks[bi];
      m.SetBlock(bl);
      const size_t end = pos + bl.bytes;
      while (pos < end) {
        // A match may cross neither the block's end, where the tables change, nor the item's end,
        // where the output is cut.
        size_t limit = end;
        for (size_t e : itemEnd)
          if (e > pos) {
            limit = std::min(limit, e);
            break;
          }
        if (bl.audio) {
          toks[bi].push_back(m.Audio(static_cast<uint8_t>(all[pos])));
          // Multimedia bytes go into the chains too, so a later LZ block can match back into them.
          Insert(all, pos);
          ++pos;
          continue;
        }
        size_t len = 0;
        uint64_t dist = 0;
        FindMatch(all, pos, limit, m, &len, &dist);
        if (len == 0) {
          toks[bi].push_back(Tok{{{0, static_cast<uint8_t>(all[pos]), 0, 0}}, 1, "literal"});
          Insert(all, pos);
          ++pos;
          continue;
        }
        toks[bi].push_back(m.Match(len, dist));
        // Positions inside the match are entered as well, so later matches can start at them.
        for (size_t k = 0; k < len; ++k) Insert(all, pos + k);
        pos += len;
      }
    }
    // Then the bits.
    std::vector<std::string> out;
    MsbBitWriter w;
    Tables t;
    pos = 0;
    size_t item = 0;
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
      const Rar20Block& bl = blocks[bi];
      bool trailing = false;
      if (bi > 0) {
        // The symbol that ends the block before: 269 in LZ blocks, 256 in multimedia ones.
        Emit(w, t, blocks[bi - 1].audio ? Piece{3 + static_cast<int>(switchChannel_[bi]), 256, 0, 0} : Piece{0, 269, 0, 0});
        Count(counts, blocks[bi - 1].audio ? "audio switch" : "lz switch");
        // True when this block starts exactly where an item ends and another item follows. The
        // output is then cut after the tables instead of before them.
        trailing = item + 1 < itemEnd.size() && pos == itemEnd[item];
      }
      // Replaces the tables only now, because the ending symbol above had to be sent with the old
      // ones. The last block passes -1, as no symbol ends it.
      t = MakeTables(bl, toks[bi], bi + 1 < blocks.size() ? NextSwitch(blocks, bi, toks) : -1);
      WriteTables(w, t, bl, counts);
      if (trailing) {
        // The next item's tables end the item before.
        Count(counts, "trailing tables");
        out.push_back(w.Take());
        ++item;
      }
      for (const Tok& tok : toks[bi]) {
        for (int i = 0; i < tok.n; ++i) Emit(w, t, tok.p[i]);
        Count(counts, tok.kind);
        pos += tok.bytes;
        // Cuts the output where an item ends inside a block. If the next block starts at this
        // position, the cut waits for that block's tables. With items of 7000 and 6000 bytes in a
        // 13000-byte block, 7000 is cut here and 13000 is left to the next block.
        if (item < itemEnd.size() && pos == itemEnd[item] && item + 1 < itemEnd.size() &&
            !(bi + 1 < blocks.size() && pos == Start(blocks, bi + 1))) {
          out.push_back(w.Take());
          ++item;
        }
      }
    }
    out.push_back(w.Take());
    return out;
  }

 private:
  struct Piece {
    int table;  // 0 main, 1 distance, 2 repeat length, 3 + c the channel c
    uint32_t sym;
    uint32_t extra;
    int bits;
  };
  // One step of the stream: N pieces sent in order, standing for Bytes bytes of input. A long or
  // old-distance match takes two pieces, the other kinds one.
  struct Tok {
    Piece p[3];
    int n;
    const char* kind;
    size_t bytes = 1;
  };
  // Indexed like Piece::table: three LZ tables, then one for each of up to four channels. Tables a
  // block does not use have all lengths 0.
  struct Tables {
    std::vector<uint8_t> len[7];
    std::vector<uint32_t> code[7];
  };

  // The main table holds 256 literals, 256 for repeat last, 257 to 260 for old distances, 261 to
  // 268 for short matches, 269 for new tables and 28 length slots from 270. A channel table holds
  // 256 deltas and the ending symbol.
  static constexpr int kMain = 298, kDist = 48, kRep = 28, kAudio = 257;

  // Slot s covers kLengthBase[s] up to the next base, so the 28 slots reach from 0 to 224 + 31 =
  // 255 without gaps.
  static constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                              24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
  static constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                              2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  // Distance less one for two-byte matches; the last slot ends at 192 + 63 = 255, a distance of
  // 256.
  static constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
  static constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

  // Adds up slot widths until D0, the distance less one, falls inside. D0 = 5 passes four slots of
  // width 1 and lands in slot 4, base 4, with extra 1 in one bit. The 48 slots together cover 2^20
  // distances, the same bound FindMatch keeps.
  static void DistSlot(uint64_t d0, uint32_t* slot, uint32_t* extra, int* bits) {
    uint32_t base = 0;
    for (uint32_t s = 0; s < 48; ++s) {
      const int nb = s < 4 ? 0 : s < 34 ? static_cast<int>((s - 2) / 2) : 16;
      if (d0 < base + (1u << nb)) {
        *slot = s;
        *extra = static_cast<uint32_t>(d0 - base);
        *bits = nb;
        return;
      }
      base += 1u << nb;
    }
    *slot = 47;
    *extra = 0;
    *bits = 16;
  }
  // L0 = 11 gives slot 9, base 10, with extra 1. False means L0 is above 255.
  static bool LengthSlot(uint32_t l0, uint32_t* slot, uint32_t* extra) {
    for (uint32_t s = 0; s < 28; ++s)
      if (l0 >= kLengthBase[s] && l0 < kLengthBase[s] + (1u << kLengthBits[s])) {
        *slot = s;
        *extra = l0 - kLengthBase[s];
        return true;
      }
    return false;
  }
  // The decoder lengthens matches at these distances, so the coded length is smaller by the same
  // amount. AdjOld has one more step: 256 adds 0, 257 adds 1 and 0x2000 adds 2.
  static uint32_t AdjLong(uint64_t d) { return (d >= 0x2000) + (d >= 0x40000); }
  static uint32_t AdjOld(uint64_t d) { return (d >= 0x101) + (d >= 0x2000) + (d >= 0x40000); }

  // The decoder's bookkeeping, mirrored: repeat distances and the multimedia predictor.
  struct Mirror {
    // A ring of the last four match distances, where ptr & 3 is the next place to write; 0 marks a
    // place not filled yet.
    uint64_t oldDist[4] = {};
    uint32_t ptr = 0;
    uint64_t lastDist = 0;
    uint32_t lastLen = 0;
    ytk::archive::Rar20State audio;
    void SetBlock(const Rar20Block& b) {
      if (!b.audio) return;
      audio.channels = b.channels;
      // Fewer channels than in the last multimedia block could leave the current channel out of
      // range. Otherwise the turn goes on from where it stood.
      if (audio.curChannel >= audio.channels) audio.curChannel = 0;
    }
    Tok Audio(uint8_t target) {
      // Decoding a byte changes the predictor, so the prediction is taken on a copy with delta 0.
      // The real state then advances once, with the delta that is sent.
      ytk::archive::Rar20State probe = audio;
      const uint8_t predicted = ytk::archive::Rar20AudioByte(probe, 0);
      // Wraps modulo 256: a prediction of 10 for a target of 12 sends 254.
      const uint32_t delta = static_cast<uint8_t>(predicted - target);
      const uint32_t channel = audio.curChannel;
      ytk::archive::Rar20AudioByte(audio, delta);
      if (++audio.curChannel == audio.channels) audio.curChannel = 0;
      return Tok{{{3 + static_cast<int>(channel), delta, 0, 0}}, 1, "audio byte"};
    }
    // Whether a match can be sent, and how.
    bool Encodable(size_t len, uint64_t dist, Tok* out) const {
      Tok t{};
      t.bytes = len;
      // The forms are tried from the cheapest on. Lengths are at least 2, so the zeros at the
      // start of a stream do not pass for a last match.
      if (len == lastLen && dist == lastDist) {
        t.p[0] = {0, 256, 0, 0};
        t.n = 1;
        t.kind = "repeat last";
        *out = t;
        return true;
      }
      for (uint32_t k = 1; k <= 4; ++k) {
        // K = 1 is the newest distance. The mask also holds when ptr - k wraps below zero.
        if (oldDist[(ptr - k) & 3] != dist || dist == 0) continue;
        // Shorter lengths would make the subtraction below wrap around. The match may still fit
        // one of the later forms.
        if (len < 2 + AdjOld(dist)) continue;
        uint32_t slot, extra;
        if (!LengthSlot(static_cast<uint32_t>(len - 2 - AdjOld(dist)), &slot, &extra)) continue;
        t.p[0] = {0, 256 + k, 0, 0};
        t.p[1] = {2, slot, extra, kLengthBits[slot]};
        t.n = 2;
        static const char* kOld[] = {"", "old 1", "old 2", "old 3", "old 4"};
        t.kind = kOld[k];
        *out = t;
        return true;
      }
      if (len == 2 && dist <= 256) {
        for (uint32_t s = 0; s < 8; ++s)
          if (dist - 1 >= kShortBase[s] && dist - 1 < kShortBase[s] + (1u << kShortBits[s])) {
            // Distance 20 gives 19, which lies in slot 3 from 16: symbol 264 with extra 3 in four
            // bits.
            t.p[0] = {0, 261 + s, static_cast<uint32_t>(dist - 1 - kShortBase[s]), kShortBits[s]};
            t.n = 1;
            t.kind = "short";
            *out = t;
            return true;
          }
      }
      // The shortest long match is 3 bytes, 4 from distance 0x2000 on and 5 from 0x40000 on.
      if (len < 3 + AdjLong(dist)) return false;
      uint32_t slot, extra;
      if (!LengthSlot(static_cast<uint32_t>(len - 3 - AdjLong(dist)), &slot, &extra)) return false;
      uint32_t ds, de;
      int db;
      DistSlot(dist - 1, &ds, &de, &db);
      // Length 20 at distance 0x2000 leaves 20 - 3 - 1 = 16, so slot 12 and symbol 282 with extra
      // 0 in two bits.
      t.p[0] = {0, 270 + slot, extra, kLengthBits[slot]};
      t.p[1] = {1, ds, de, db};
      t.n = 2;
      static const char* kLong[] = {"long", "long +1", "long +2"};
      t.kind = kLong[AdjLong(dist)];
      *out = t;
      return true;
    }
    Tok Match(size_t len, uint64_t dist) {
      Tok t{};
      // Must come before the updates below, as the form depends on the state the decoder has
      // before this match. The caller passes only pairs that Encodable accepted.
      Encodable(len, dist, &t);
      // Every match enters the ring, a repeated distance too, so the same distance can fill
      // several places.
      oldDist[ptr++ & 3] = dist;
      lastDist = dist;
      lastLen = static_cast<uint32_t>(len);
      return t;
    }
  };

  static uint32_t Hash(const std::string& s, size_t i) {
    return ((static_cast<uint8_t>(s[i]) << 8) ^ (static_cast<uint8_t>(s[i + 1]) << 4) ^ static_cast<uint8_t>(s[i + 2])) &
           0xFFFF;
  }
  void Insert(const std::string& s, size_t i) {
    // The hash reads three bytes, so the last two positions of the stream have none.
    if (i + 2 >= s.size()) return;
    const uint32_t h = Hash(s, i);
    // The newest position becomes the head, so a chain is walked from near to far.
    prev_[i] = head_[h];
    head_[h] = static_cast<int64_t>(i);
  }
  // A lies before B, and the run may pass B itself: a copy longer than its distance repeats the
  // bytes it has just made.
  static size_t Common(const std::string& s, size_t a, size_t b, size_t limit) {
    size_t n = 0;
    while (b + n < limit && s[a + n] == s[b + n]) ++n;
    return n;
  }
  // The longest sendable match at Pos within [Pos, Limit): the repeat distances, the hash
  // chain, and two-byte matches close by.
  void FindMatch(const std::string& s, size_t pos, size_t limit, const Mirror& m, size_t* len, uint64_t* dist) const {
    constexpr uint64_t kMaxDist = 1u << 20;
    constexpr size_t kMaxLen = 255;
    limit = std::min(limit, pos + kMaxLen);
    *len = 0;
    Tok t;
    auto consider = [&](uint64_t d) {
      if (d == 0 || d > pos || d > kMaxDist) return;
      // A length that no form can carry is shortened until one can. Four equal bytes at a new
      // distance of 0x40000 shrink to nothing, since a long match there needs five.
      size_t n = Common(s, pos - d, pos, limit);
      while (n >= 2 && !m.Encodable(n, d, &t)) --n;
      // Only a longer match replaces the best so far, so on a tie the repeat distances win over
      // the chain, and near positions over far ones.
      if (n >= 2 && n > *len) {
        *len = n;
        *dist = d;
      }
    };
    for (uint64_t d : m.oldDist) consider(d);
    if (pos + 2 < s.size()) {
      // At most 64 candidates are tried, which bounds the time on data with long chains.
      int chain = 0;
      for (int64_t c = head_[Hash(s, pos)]; c >= 0 && chain < 64; c = prev_[static_cast<size_t>(c)], ++chain)
        consider(pos - static_cast<size_t>(c));
    }
    // The chains are keyed by three bytes and can miss a pair, so pairs are looked for directly
    // when nothing else was found.
    if (*len < 2)
      for (uint64_t d = 1; d <= 256 && d <= pos; ++d) consider(d);
  }

  static size_t Start(const std::vector<Rar20Block>& blocks, size_t bi) {
    size_t p = 0;
    for (size_t i = 0; i < bi; ++i) p += blocks[i].bytes;
    return p;
  }
  // The channel that will send the multimedia block's ending symbol.
  int NextSwitch(const std::vector<Rar20Block>& blocks, size_t bi, const std::vector<std::vector<Tok>>& toks) {
    // For an LZ block the value only has to be 0 or more, to tell MakeTables that an ending symbol
    // follows.
    if (!blocks[bi].audio) return 0;
    if (switchChannel_.size() < blocks.size()) switchChannel_.resize(blocks.size(), 0);
    // The channel after the block's last byte.
    int c = toks[bi].empty() ? 0 : toks[bi].back().p[0].table - 3 + 1;
    if (c >= static_cast<int>(blocks[bi].channels)) c = 0;
    // Kept under the next block's index, because Encode sends the ending symbol when it reaches
    // that block. The caller makes sure there is one.
    switchChannel_[bi + 1] = static_cast<uint32_t>(c);
    return c;
  }

  Tables MakeTables(const Rar20Block& bl, const std::vector<Tok>& toks, int switchChannel) {
    Tables t;
    const int sizes[7] = {kMain, kDist, kRep, kAudio, kAudio, kAudio, kAudio};
    std::vector<uint32_t> freq[7];
    for (int i = 0; i < 7; ++i) freq[i].assign(static_cast<size_t>(sizes[i]), 0);
    for (const Tok& tok : toks)
      for (int i = 0; i < tok.n; ++i) ++freq[tok.p[i].table][tok.p[i].sym];
    // The ending symbol is in no token; without a count here it would get no code and could not be
    // sent.
    if (switchChannel >= 0) {
      if (bl.audio) ++freq[3 + switchChannel][256];
      else ++freq[0][269];
    }
    for (int i = 0; i < 7; ++i) {
      // Fifteen bits is the most a 4-bit length field can state.
      t.len[i] = TestCodeLengths(freq[i], 15);
      t.code[i] = TestCanonicalCodes(t.len[i]);
    }
    return t;
  }

  void WriteTables(MsbBitWriter& w, const Tables& t, const Rar20Block& bl, Rar20Counts* counts) {
    w.Put(bl.audio, 1);
    w.Put(bl.keepOld, 1);
    if (bl.audio) w.Put(bl.channels - 1, 2);
    Count(counts, bl.keepOld ? "kept tables" : "fresh tables");
    // Fresh tables are deltas against zeros, so a length is sent as its own value.
    if (!bl.keepOld) std::fill(std::begin(old_), std::end(old_), 0);
    // The lengths form one flat row: 298 + 48 + 28 = 374 for LZ, 257 for each channel in
    // multimedia.
    std::vector<uint8_t> all;
    if (bl.audio) {
      for (uint32_t c = 0; c < bl.channels; ++c) all.insert(all.end(), t.len[3 + c].begin(), t.len[3 + c].end());
    } else {
      for (int i = 0; i < 3; ++i) all.insert(all.end(), t.len[i].begin(), t.len[i].end());
    }
    // Run-length tokens of the lengths: 16 repeats the one before, 17 and 18 are runs of zeros.
    std::vector<Piece> rle;
    for (size_t i = 0; i < all.size();) {
      size_t run = 1;
      if (all[i] == 0) {
        while (i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
          rle.push_back({0, 18, static_cast<uint32_t>(run - 11), 7});
          Count(counts, "zeros 18");
          i += run;
          continue;
        }
        if (run >= 3) {
          run = std::min<size_t>(run, 10);
          rle.push_back({0, 17, static_cast<uint32_t>(run - 3), 3});
          Count(counts, "zeros 17");
          i += run;
          continue;
        }
      } else if (i > 0 && all[i] == all[i - 1]) {
        while (i + run < all.size() && all[i + run] == all[i - 1] && run < 6) ++run;
        if (run >= 3) {
          rle.push_back({0, 16, static_cast<uint32_t>(run - 3), 2});
          Count(counts, "repeat 16");
          i += run;
          continue;
        }
      }
      // Modulo 16: an old length of 9 and a new one of 7 give 14, and 9 + 14 = 23 is 7 again in
      // four bits. The run tokens above do not use the old lengths.
      rle.push_back({0, static_cast<uint32_t>((all[i] - old_[i]) & 15), 0, 0});
      ++i;
    }
    // Sixteen deltas and the three run symbols. Their own code lengths go first, 4 bits each,
    // since the row cannot be read without them.
    std::vector<uint32_t> freq(19, 0);
    for (const Piece& p : rle) ++freq[p.sym];
    const std::vector<uint8_t> bl19 = TestCodeLengths(freq, 15);
    const std::vector<uint32_t> code19 = TestCanonicalCodes(bl19);
    for (uint8_t l : bl19) w.Put(l, 4);
    for (const Piece& p : rle) {
      w.Put(code19[p.sym], bl19[p.sym]);
      if (p.bits) w.Put(p.extra, p.bits);
    }
    // Replaces only as many places as this block has. The rest keep older lengths, and a later
    // block with kept tables takes its deltas by position, whatever kind of block wrote them.
    std::copy(all.begin(), all.end(), old_);
  }

  static void Emit(MsbBitWriter& w, const Tables& t, const Piece& p) {
    w.Put(t.code[p.table][p.sym], t.len[p.table][p.sym]);
    if (p.bits) w.Put(p.extra, p.bits);
  }
  static void Count(Rar20Counts* c, const std::string& kind) {
    if (c) ++c->kinds[kind];
  }

  // Large enough for four channel tables, 1028 lengths, which is also more than the 374 of an LZ
  // block.
  uint8_t old_[kAudio * 4] = {};
  std::vector<int64_t> head_, prev_;
  std::vector<uint32_t> switchChannel_;
};

}  // namespace ytktest
