// A small LZX compressor for the tests: verbatim, aligned-offset and uncompressed blocks, zero
// and repeat runs in the tree deltas, repeated offsets, blocks across frame ends, the E8 call
// translation and reset intervals, so the decoder can be checked on streams that the help
// compiler installed here never writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <string>
#include <vector>

namespace ytktest {

// LzxEncode turns a string into an LZX stream: it pads and translates the data, cuts it into reset
// intervals and blocks, parses each compressed block into literals and matches, builds Huffman
// trees from their counts, and writes trees and symbols through BitWriter. The repeated offsets,
// the earlier code lengths and the table of match positions carry over from block to block and
// start afresh at each reset. At a frame end pending bits are flushed and the offset is recorded.
// The reset interval must be a non-zero multiple of the frame size.
struct LzxEncodeOptions {
  enum Blocks { kVerbatim, kAligned, kUncompressed, kMixed };
  int windowBits = 16;
  uint32_t resetInterval = 65536;  // bytes, a multiple of 32768
  Blocks blocks = kVerbatim;
  uint32_t blockBytes = 0;         // block length; 0 = one block per reset interval
  int32_t translationSize = 0;     // E8 call translation when not 0
  bool matches = true;             // false: literals only
  bool padToFrame = true;          // zeros up to the frame end, as help compilers write
};

struct LzxEncoded {
  std::string stream;
  std::vector<uint64_t> frameOffsets;  // compressed offset of every frame start, then the end
  uint64_t translatedCalls = 0;        // E8 operands the translation changed
};

namespace lzxenc {

constexpr uint32_t kFrame = 32768;

// Collects bits into 16-bit words, first bit highest, and stores each word low byte first: a
// single 1 followed by Align gives the bytes 00 80.
class BitWriter {
 public:
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      word_ = static_cast<uint16_t>((word_ << 1) | ((v >> i) & 1));
      if (++fill_ == 16) Flush();
    }
  }
  void Align() {
    while (fill_ != 0) Put(0, 1);
  }
  // 1 to 16 zero bits to the next word boundary.
  void PadUncompressed() {
    Put(0, 1);
    Align();
  }
  // Goes straight to out and past the pending word, so the writer must be aligned first or the
  // waiting bits would land after these bytes.
  void Bytes(const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  uint64_t Size() const { return out.size(); }
  std::string out;

 private:
  void Flush() {
    out.push_back(static_cast<char>(word_ & 0xFF));
    out.push_back(static_cast<char>(word_ >> 8));
    word_ = 0;
    fill_ = 0;
  }
  uint16_t word_ = 0;
  int fill_ = 0;
};

// Huffman code lengths of at most maxBits, complete whenever two or more symbols occur.
inline std::vector<uint8_t> CodeLengths(std::vector<uint64_t> freq, int maxBits) {
  const size_t n = freq.size();
  std::vector<uint8_t> lens(n, 0);
  size_t used = 0;
  for (uint64_t f : freq) used += f != 0;
  if (used == 0) return lens;
  if (used == 1) {  // a lone symbol still needs a complete code: pair it with a dummy
    size_t a = 0;
    while (freq[a] == 0) ++a;
    lens[a] = 1;
    lens[a == 0 ? 1 : 0] = 1;
    return lens;
  }
  for (;;) {
    struct Node {
      uint64_t f;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (size_t i = 0; i < n; ++i) {
      if (freq[i]) {
        // A leaf has left at -1 and keeps its symbol in right; inner nodes hold two node indexes.
        nodes.push_back({freq[i], -1, static_cast<int>(i)});
        q.push({freq[i], static_cast<int>(nodes.size() - 1)});
      }
    }
    while (q.size() > 1) {
      Item a = q.top();
      q.pop();
      Item b = q.top();
      q.pop();
      nodes.push_back({a.first + b.first, a.second, b.second});
      q.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
    }
    int maxLen = 0;
    std::vector<std::pair<int, int>> stack{{q.top().second, 0}};
    while (!stack.empty()) {
      auto [node, depth] = stack.back();
      stack.pop_back();
      if (nodes[node].left < 0) {
        lens[nodes[node].right] = static_cast<uint8_t>(depth);
        maxLen = std::max(maxLen, depth);
      } else {
        stack.push_back({nodes[node].left, depth + 1});
        stack.push_back({nodes[node].right, depth + 1});
      }
    }
    if (maxLen <= maxBits) return lens;
    for (uint64_t& f : freq) {
      // Rounding up keeps a used symbol at 1 or more, so none loses its code, while the counts
      // draw together and the tree can get shallower: 9 and 1 become 5 and 1, then 3 and 1.
      if (f) f = (f + 1) / 2;  // flatten and try again
    }
  }
}

// Canonical codes for the lengths (the same assignment the format uses).
inline std::vector<uint32_t> Codes(const std::vector<uint8_t>& lens) {
  std::vector<uint32_t> codes(lens.size(), 0);
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) {
    for (size_t i = 0; i < lens.size(); ++i) {
      // Equal lengths get codes in symbol order. Lengths 1, 2, 2 give 0 first, then the next code
      // 1 is shifted to 2, so the others are 10 and 11 in binary.
      if (lens[i] == l) codes[i] = code++;
    }
    code <<= 1;
  }
  return codes;
}

// One literal or match, held back until the whole block is parsed, since the trees must be written
// before the symbols. A tree field at -1 means no symbol from that tree.
struct Sym {
  int main;        // main tree symbol
  int length = -1; // length tree symbol
  uint32_t extra = 0;
  int extraBits = 0;
  int aligned = -1;  // aligned tree symbol
};

// The code lengths of one tree as pretree-coded deltas over the previous lengths.
inline void WriteLengths(BitWriter& bw, const std::vector<uint8_t>& lens, std::vector<uint8_t>& prev,
                         size_t first, size_t last) {
  struct Op {
    int sym;
    int extraBits;
    uint32_t extra;
    int sym2;
  };
  std::vector<Op> ops;
  for (size_t x = first; x < last;) {
    // The cap of 51 is the longest run one symbol can carry: 20 plus the 31 of five extra bits.
    size_t run = 1;
    while (x + run < last && lens[x + run] == lens[x] && run < 51) ++run;
    if (lens[x] == 0 && run >= 20) {
      size_t r = std::min<size_t>(run, 51);
      ops.push_back({18, 5, static_cast<uint32_t>(r - 20), -1});
      x += r;
    } else if (lens[x] == 0 && run >= 4) {
      size_t r = std::min<size_t>(run, 19);
      ops.push_back({17, 4, static_cast<uint32_t>(r - 4), -1});
      x += r;
    } else if (run >= 4) {
      size_t r = std::min<size_t>(run, 5);
      // The run shares one delta, taken from its first position. Deltas are old minus new modulo
      // 17: from 3 to 5 gives 15, and 3 minus 15 modulo 17 is 5 again.
      ops.push_back({19, 1, static_cast<uint32_t>(r - 4), (prev[x] + 17 - lens[x]) % 17});
      x += r;
    } else {
      ops.push_back({(prev[x] + 17 - lens[x]) % 17, 0, 0, -1});
      ++x;
    }
  }
  std::vector<uint64_t> freq(20, 0);
  for (const Op& o : ops) {
    ++freq[o.sym];
    if (o.sym2 >= 0) ++freq[o.sym2];
  }
  std::vector<uint8_t> pl = CodeLengths(freq, 15);
  std::vector<uint32_t> pc = Codes(pl);
  for (uint8_t l : pl) bw.Put(l, 4);
  for (const Op& o : ops) {
    bw.Put(pc[o.sym], pl[o.sym]);
    if (o.extraBits) bw.Put(o.extra, o.extraBits);
    if (o.sym2 >= 0) bw.Put(pc[o.sym2], pl[o.sym2]);
  }
  // The next block codes its deltas against these lengths, so just the range written is replaced.
  std::copy(lens.begin() + static_cast<std::ptrdiff_t>(first), lens.begin() + static_cast<std::ptrdiff_t>(last),
            prev.begin() + static_cast<std::ptrdiff_t>(first));
}

// The forward call translation of one frame (the decoder undoes it).
inline uint64_t TranslateFrame(uint8_t* p, uint32_t size, int64_t frameStart, int32_t fileSize) {
  uint64_t changed = 0;
  // The size is unsigned, so without this the loop bound size - 10 would wrap for a short frame.
  if (size <= 10) return 0;
  int64_t pos = frameStart;
  for (uint32_t i = 0; i < size - 10;) {
    if (p[i] != 0xE8) {
      ++i;
      ++pos;
      continue;
    }
    int32_t rel = static_cast<int32_t>(p[i + 1] | (p[i + 2] << 8) | (p[i + 3] << 16) | (static_cast<uint32_t>(p[i + 4]) << 24));
    int64_t v = rel;
    if (rel >= -pos && rel < fileSize - pos) {
      // A relative target inside the file becomes absolute: at position 1000 an operand of 16
      // becomes 1016.
      v = rel + pos;
    } else if (rel >= fileSize - pos && rel < fileSize) {
      // These targets would pass the file's end, so they move to the negative values left free:
      // with size 5000 and position 1000, 4500 becomes -500. That keeps the mapping reversible.
      v = static_cast<int64_t>(rel) - fileSize;
    }
    if (v != rel) ++changed;
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) p[i + 1 + k] = static_cast<uint8_t>(u >> (8 * k));
    // Skip the operand too, so an E8 byte inside it is not taken for another call.
    i += 5;
    pos += 5;
  }
  return changed;
}

}  // namespace lzxenc

inline LzxEncoded LzxEncode(const std::string& input, const LzxEncodeOptions& o) {
  using namespace lzxenc;
  LzxEncoded res;
  std::vector<uint8_t> data(input.begin(), input.end());
  if (o.padToFrame && data.size() % kFrame) data.resize(data.size() + kFrame - data.size() % kFrame, 0);
  if (o.translationSize != 0) {
    // Translation stops after 32768 frames, which is 1 GiB. It runs before parsing, so matches are
    // sought in the translated bytes.
    for (uint64_t f = 0; f < data.size() && f / kFrame < 32768; f += kFrame) {
      uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kFrame, data.size() - f));
      res.translatedCalls += TranslateFrame(data.data() + f, size, static_cast<int64_t>(f), o.translationSize);
    }
  }
  const uint32_t windowSize = 1u << o.windowBits;
  const int slots = o.windowBits == 20 ? 42 : o.windowBits == 21 ? 50 : 2 * o.windowBits;
  uint32_t base[50];
  int extraOf[50];
  // Each base is the one before plus that slot's span: 0, 1, 2, 3, 4, 6, 8, 12, 16 and so on, with
  // at most 17 extra bits.
  for (int i = 0, b = 0; i < 50; ++i) {
    extraOf[i] = i < 4 ? 0 : std::min((i - 2) / 2, 17);
    base[i] = static_cast<uint32_t>(b);
    b += 1 << extraOf[i];
  }
  BitWriter bw;
  uint32_t r0 = 1, r1 = 1, r2 = 1;
  std::vector<uint8_t> prevMain(256 + 8 * 50, 0), prevLength(249, 0);
  std::vector<int32_t> head(1 << 16, -1);
  uint64_t nextFrame = 0;
  int blockNo = 0;
  const uint64_t total = data.size();
  // Must be called once all bits for the data before pos are out. At a frame end it pads to a word
  // and notes where the next frame starts; the first frame needs no padding.
  auto frameCheck = [&](uint64_t pos) {
    while (pos >= nextFrame && nextFrame < total) {
      if (nextFrame > 0) bw.Align();
      res.frameOffsets.push_back(bw.Size());
      nextFrame += kFrame;
    }
  };
  frameCheck(0);
  for (uint64_t ri = 0; ri < total; ri += o.resetInterval) {
    const uint64_t riEnd = std::min<uint64_t>(total, ri + o.resetInterval);
    // Stream header, again at every reset.
    bw.Put(o.translationSize != 0, 1);
    if (o.translationSize != 0) {
      bw.Put(static_cast<uint32_t>(o.translationSize) >> 16, 16);
      bw.Put(static_cast<uint32_t>(o.translationSize) & 0xFFFF, 16);
    }
    r0 = r1 = r2 = 1;
    std::fill(prevMain.begin(), prevMain.end(), 0);
    std::fill(prevLength.begin(), prevLength.end(), 0);
    std::fill(head.begin(), head.end(), -1);
    uint64_t bs = o.blockBytes ? o.blockBytes : o.resetInterval;
    for (uint64_t b = ri; b < riEnd; b += bs) {
      const uint64_t bEnd = std::min<uint64_t>(riEnd, b + bs);
      const uint32_t blen = static_cast<uint32_t>(bEnd - b);
      int type = o.blocks == LzxEncodeOptions::kVerbatim ? 1
                 : o.blocks == LzxEncodeOptions::kAligned ? 2
                 : o.blocks == LzxEncodeOptions::kUncompressed ? 3
                                                              : 1 + (blockNo % 3);
      ++blockNo;
      // An odd uncompressed block right before a reset point keeps its padding byte out of
      // the question: such blocks are made verbatim.
      if (type == 3 && (blen & 1) && bEnd == riEnd && riEnd < total) type = 1;
      bw.Put(static_cast<uint32_t>(type), 3);
      // The 24-bit length goes out as 16 high bits and 8 low bits: 65536 is 256, then 0.
      bw.Put(blen >> 8, 16);
      bw.Put(blen & 0xFF, 8);
      if (type == 3) {
        bw.PadUncompressed();
        bw.U32(r0);
        bw.U32(r1);
        bw.U32(r2);
        for (uint64_t p = b; p < bEnd; ++p) {
          bw.Bytes(&data[p], 1);
          frameCheck(p + 1);
        }
        // An odd block gets one filler byte, so that the next bits again start on a word.
        if (blen & 1) bw.out.push_back(0);
        continue;
      }
      // Parse the block into symbols; matches stay inside the block, the frame, the reset
      // interval and the window.
      std::vector<Sym> syms;
      std::vector<uint64_t> symEnd;
      for (uint64_t p = b; p < bEnd;) {
        uint32_t bestLen = 0, bestOff = 0;
        if (o.matches && p + 3 <= bEnd) {
          uint32_t h = (data[p] | (data[p + 1] << 8)) ^ (data[p + 2] << 5);
          h &= 0xFFFF;
          uint32_t wp = static_cast<uint32_t>(p % windowSize);
          // 257 is 2 plus 7 from the main symbol plus 248, the last of the 249 length symbols. The
          // other limits stop a match at the block's and the window's end.
          uint32_t maxLen = static_cast<uint32_t>(std::min<uint64_t>({257, bEnd - p, windowSize - wp}));
          maxLen = static_cast<uint32_t>(std::min<uint64_t>(maxLen, kFrame - p % kFrame));  // frames end whole
          auto tryOff = [&](uint64_t off) {
            if (off == 0 || off > p - ri || off > windowSize - 3) return;
            uint32_t l = 0;
            while (l < maxLen && data[p + l] == data[p - off + l]) ++l;
            // Strictly longer, so on a tie the repeated offsets, tried first, win, and they need
            // no extra bits.
            if (l >= 3 && l > bestLen) {
              bestLen = l;
              bestOff = static_cast<uint32_t>(off);
            }
          };
          tryOff(r0);
          tryOff(r1);
          tryOff(r2);
          if (head[h] >= 0) tryOff(p - static_cast<uint64_t>(head[h]));
          head[h] = static_cast<int32_t>(p);
        }
        Sym s;
        if (bestLen == 0) {
          s.main = data[p];
          p += 1;
        } else {
          int slot;
          if (bestOff == r0) {
            slot = 0;
          } else if (bestOff == r1) {
            slot = 1;
            std::swap(r0, r1);
          } else if (bestOff == r2) {
            slot = 2;
            std::swap(r0, r2);
          } else {
            // The values 0 to 2 belong to the repeated offsets. Offset 100 becomes 102, in slot 13
            // with base 96, leaving 6 in five extra bits; in an aligned block the low three bits
            // (6) go to their own tree and 0 stays in two bits.
            uint32_t formatted = bestOff + 2;
            slot = 3;
            while (slot + 1 < slots && base[slot + 1] <= formatted) ++slot;
            s.extraBits = extraOf[slot];
            s.extra = formatted - base[slot];
            if (type == 2 && s.extraBits >= 3) {
              s.aligned = static_cast<int>(s.extra & 7);
              s.extra >>= 3;
              s.extraBits -= 3;
            }
            r2 = r1;
            r1 = r0;
            r0 = bestOff;
          }
          // Length 20 gives 18, so the main symbol carries 7 and the length tree 11.
          uint32_t lf = bestLen - 2;
          s.main = 256 + slot * 8 + static_cast<int>(std::min<uint32_t>(lf, 7));
          if (lf >= 7) s.length = static_cast<int>(lf - 7);
          p += bestLen;
        }
        syms.push_back(s);
        symEnd.push_back(p);
      }
      std::vector<uint64_t> fm(256 + 8 * slots, 0), fl(249, 0), fa(8, 0);
      for (const Sym& s : syms) {
        ++fm[s.main];
        if (s.length >= 0) ++fl[s.length];
        if (s.aligned >= 0) ++fa[s.aligned];
      }
      std::vector<uint8_t> la = CodeLengths(fa, 7);
      if (std::count(la.begin(), la.end(), 0) == 8) la.assign(8, 3);  // the tree must be a whole code
      std::vector<uint8_t> lm = CodeLengths(fm, 16);
      std::vector<uint8_t> ll = CodeLengths(fl, 16);
      if (type == 2) {
        for (uint8_t l : la) bw.Put(l, 3);
      }
      WriteLengths(bw, lm, prevMain, 0, 256);
      WriteLengths(bw, lm, prevMain, 256, 256 + 8 * static_cast<size_t>(slots));
      WriteLengths(bw, ll, prevLength, 0, 249);
      std::vector<uint32_t> cm = Codes(lm), cl = Codes(ll), ca = Codes(la);
      for (size_t i = 0; i < syms.size(); ++i) {
        const Sym& s = syms[i];
        bw.Put(cm[s.main], lm[s.main]);
        if (s.length >= 0) bw.Put(cl[s.length], ll[s.length]);
        if (s.extraBits) bw.Put(s.extra, s.extraBits);
        if (s.aligned >= 0) bw.Put(ca[s.aligned], la[s.aligned]);
        // Matches stop at frame ends, so symEnd meets each frame boundary exactly and no match
        // straddles the padding.
        frameCheck(symEnd[i]);
      }
    }
  }
  // Closes the last frame, whose end frameCheck does not record because it stops at total.
  bw.Align();
  res.frameOffsets.push_back(bw.Size());
  res.stream = bw.out;
  return res;
}

}  // namespace ytktest
