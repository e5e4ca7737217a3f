// Microsoft LZX decoder: verbatim, aligned-offset and uncompressed blocks, repeated offsets,
// per-frame bit re-alignment, Intel E8 call translation and reset intervals.
#include "archive/Lzx.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ytk::archive {

namespace {

constexpr int kMaxCodeBits = 16;
constexpr int kTableBits = 10;  // first-level lookup; longer codes are resolved canonically
constexpr int kNumChars = 256;
constexpr int kPretreeSymbols = 20;
constexpr int kLengthSymbols = 249;
constexpr int kAlignedSymbols = 8;
constexpr int kMaxPositionSlots = 50;
constexpr int kMainSymbols = kNumChars + 8 * kMaxPositionSlots;
constexpr int kMinMatch = 2;
constexpr int kPrimaryLengths = 7;
// Pretree runs (at most 20 + 31) may run past the end of the range being read; the format lets
// them land in the following entries, so each table keeps room for one whole run.
constexpr int kLengthSpare = 64;
// The input may be read this far past its end: the last symbols are peeked in whole words.
constexpr uint64_t kInputSlackBytes = 2;
// Call translation applies to the first 32768 frames (1 GiB) of a stream only.
constexpr uint64_t kMaxTranslatedFrames = 32768;
constexpr uint64_t kTranslationTailBytes = 10;

enum BlockType { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

// Position slot tables: extra bits per slot and the offset each slot starts at.
struct SlotTables {
  uint8_t extra[kMaxPositionSlots];
  uint32_t base[kMaxPositionSlots];
  SlotTables() {
    uint32_t b = 0;
    for (int i = 0; i < kMaxPositionSlots; ++i) {
      int e = i < 4 ? 0 : std::min((i - 2) / 2, 17);
      extra[i] = static_cast<uint8_t>(e);
      base[i] = b;
      b += 1u << e;
    }
  }
};
const SlotTables kSlots;

int PositionSlots(int windowBits) {
  if (windowBits == 20) return 42;
  if (windowBits == 21) return 50;
  return 2 * windowBits;
}

// 16-bit little-endian words, bits taken from the top. Words past the end read as zero; the
// caller checks Overrun() so a stream that runs out stops instead of spinning on zeros.
class BitReader {
 public:
  void Start(ByteView in) {
    in_ = in;
    pos_ = 0;
    buf_ = 0;
    bits_ = 0;
  }
  void Ensure(int k) {
    while (bits_ < k) {
      uint32_t w = 0;
      if (pos_ < in_.size()) w = in_.data()[pos_];
      if (pos_ + 1 < in_.size()) w |= static_cast<uint32_t>(in_.data()[pos_ + 1]) << 8;
      pos_ += 2;
      buf_ |= static_cast<uint64_t>(w) << (48 - bits_);
      bits_ += 16;
    }
  }
  uint32_t Peek16() {
    Ensure(16);
    return static_cast<uint32_t>(buf_ >> 48);
  }
  void Drop(int k) {
    buf_ <<= k;
    bits_ -= k;
  }
  uint32_t Read(int k) {
    if (k == 0) return 0;
    Ensure(k);
    uint32_t v = static_cast<uint32_t>(buf_ >> (64 - k));
    Drop(k);
    return v;
  }
  // Skips to the next 16-bit boundary of the stream (nothing when already on one).
  void Align() { Drop(bits_ % 16); }
  // Skips 1 to 16 bits to the next 16-bit boundary: a whole word when already on one.
  void AlignPadding() {
    int k = bits_ % 16 ? bits_ % 16 : 16;
    Ensure(k);
    Drop(k);
  }
  // Byte position of the first bit not yet consumed.
  uint64_t Consumed() const { return pos_ - static_cast<uint64_t>(bits_ / 8); }
  bool Overrun() const { return pos_ * 8 - static_cast<uint64_t>(bits_) > (in_.size() + kInputSlackBytes) * 8; }
  // Leaves bit mode at a byte position (the words buffered are given back).
  void SeekBytes(uint64_t pos) {
    pos_ = pos;
    buf_ = 0;
    bits_ = 0;
  }
  ByteView Input() const { return in_; }

 private:
  ByteView in_;
  uint64_t pos_ = 0;
  uint64_t buf_ = 0;  // left-aligned
  int bits_ = 0;
};

// Canonical Huffman code of up to 16 bits. A code of only zero lengths is allowed (the length
// tree of a block without long matches) but decoding from it is a fault.
class Huffman {
 public:
  // False for an over-subscribed or incomplete code.
  bool Build(const uint8_t* lens, int n) {
    uint32_t count[kMaxCodeBits + 1] = {};
    for (int i = 0; i < n; ++i) {
      if (lens[i] > kMaxCodeBits) return false;
      ++count[lens[i]];
    }
    count[0] = 0;
    uint32_t kraft = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) kraft += count[l] << (kMaxCodeBits - l);
    empty_ = kraft == 0;
    if (empty_) return true;
    if (kraft != (1u << kMaxCodeBits)) return false;
    uint32_t code = 0, offset = 0;
    for (int l = 1; l <= kMaxCodeBits; ++l) {
      first_[l] = code;
      count_[l] = count[l];
      offset_[l] = offset;
      offset += count[l];
      code = (code + count[l]) << 1;
    }
    uint32_t next[kMaxCodeBits + 1];
    std::memcpy(next, offset_, sizeof next);
    for (int i = 0; i < n; ++i) {
      if (lens[i]) sorted_[next[lens[i]]++] = static_cast<uint16_t>(i);
    }
    std::fill(std::begin(table_), std::end(table_), uint16_t{0});
    for (int l = 1; l <= kTableBits; ++l) {
      for (uint32_t k = 0; k < count_[l]; ++k) {
        uint32_t c = first_[l] + k;
        uint16_t entry = static_cast<uint16_t>((sorted_[offset_[l] + k] << 5) | l);
        uint32_t from = c << (kTableBits - l), span = 1u << (kTableBits - l);
        for (uint32_t j = 0; j < span; ++j) table_[from + j] = entry;
      }
    }
    return true;
  }
  bool Empty() const { return empty_; }
  // -1 when the code is empty; a complete code always yields a symbol.
  int Decode(BitReader& br) const {
    if (empty_) return -1;
    uint32_t peek = br.Peek16();
    uint16_t e = table_[peek >> (kMaxCodeBits - kTableBits)];
    if (e & 31) {
      br.Drop(e & 31);
      return e >> 5;
    }
    for (int l = kTableBits + 1; l <= kMaxCodeBits; ++l) {
      uint32_t c = peek >> (kMaxCodeBits - l);
      if (c - first_[l] < count_[l]) {
        br.Drop(l);
        return sorted_[offset_[l] + (c - first_[l])];
      }
    }
    return -1;
  }

 private:
  bool empty_ = true;
  uint32_t first_[kMaxCodeBits + 1] = {};
  uint32_t count_[kMaxCodeBits + 1] = {};
  uint32_t offset_[kMaxCodeBits + 1] = {};
  uint16_t sorted_[kMainSymbols] = {};
  uint16_t table_[1u << kTableBits] = {};
};

}  // namespace

struct LzxDecoder::State {
  std::vector<uint8_t> window;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kLzxFrameBytes);  // one output frame, translated
  uint32_t windowSize = 0;
  int windowBits = 0;
  int slots = 0;
  uint64_t resetInterval = 0;

  BitReader br;
  uint32_t r0 = 1, r1 = 1, r2 = 1;
  uint8_t mainLens[kMainSymbols + kLengthSpare] = {};
  uint8_t lengthLens[kLengthSymbols + kLengthSpare] = {};
  uint8_t alignedLens[kAlignedSymbols] = {};
  uint8_t preLens[kPretreeSymbols] = {};
  Huffman pre, mainTree, lengthTree, alignedTree;
  int blockType = 0;
  uint32_t blockLength = 0, blockRemaining = 0;
  bool headerRead = false;
  int32_t translationSize = 0;
  uint64_t total = 0;  // bytes decoded into the window since the stream started
  const char* reason = "";

  void ResetStream() {
    r0 = r1 = r2 = 1;
    std::memset(mainLens, 0, sizeof mainLens);
    std::memset(lengthLens, 0, sizeof lengthLens);
    blockType = 0;
    blockLength = blockRemaining = 0;
    headerRead = false;
    translationSize = 0;
  }

  Status Fail(Status s, const char* why) {
    reason = why;
    return s;
  }
  Status InputEnd() { return Fail(Status::kTruncated, "compressed data ends early"); }

  // Code lengths [first, last) as deltas over the previous ones, through a fresh pretree.
  Status ReadLengths(uint8_t* lens, int first, int last) {
    for (int i = 0; i < kPretreeSymbols; ++i) preLens[i] = static_cast<uint8_t>(br.Read(4));
    if (!pre.Build(preLens, kPretreeSymbols)) return Fail(Status::kCorrupt, "bad pretree");
    for (int x = first; x < last;) {
      if (br.Overrun()) return InputEnd();
      int z = pre.Decode(br);
      if (z < 0) return Fail(Status::kCorrupt, "empty pretree");
      if (z == 17 || z == 18) {
        int run = z == 17 ? static_cast<int>(br.Read(4)) + 4 : static_cast<int>(br.Read(5)) + 20;
        if (x + run > last + kLengthSpare) return Fail(Status::kCorrupt, "code length run too long");
        std::memset(lens + x, 0, static_cast<size_t>(run));
        x += run;
      } else if (z == 19) {
        int run = static_cast<int>(br.Read(1)) + 4;
        if (x + run > last + kLengthSpare) return Fail(Status::kCorrupt, "code length run too long");
        int d = pre.Decode(br);
        if (d < 0 || d > 16) return Fail(Status::kCorrupt, "bad code length run");
        uint8_t v = static_cast<uint8_t>((lens[x] + 17 - d) % 17);
        std::memset(lens + x, v, static_cast<size_t>(run));
        x += run;
      } else {
        lens[x] = static_cast<uint8_t>((lens[x] + 17 - z) % 17);
        ++x;
      }
    }
    return br.Overrun() ? InputEnd() : Status::kOk;
  }

  Status ReadBlockHeader() {
    // An uncompressed block of odd length is padded to a 16-bit boundary.
    if (blockType == kUncompressed && (blockLength & 1)) br.SeekBytes(br.Consumed() + 1);
    blockType = static_cast<int>(br.Read(3));
    uint32_t hi = br.Read(16);
    blockLength = blockRemaining = (hi << 8) | br.Read(8);
    switch (blockType) {
      case kAligned:
        for (int i = 0; i < kAlignedSymbols; ++i) alignedLens[i] = static_cast<uint8_t>(br.Read(3));
        if (!alignedTree.Build(alignedLens, kAlignedSymbols) || alignedTree.Empty()) {
          return Fail(Status::kCorrupt, "bad aligned-offset tree");
        }
        [[fallthrough]];
      case kVerbatim: {
        Status s = ReadLengths(mainLens, 0, kNumChars);
        if (s == Status::kOk) s = ReadLengths(mainLens, kNumChars, kNumChars + 8 * slots);
        if (s != Status::kOk) return s;
        if (!mainTree.Build(mainLens, kNumChars + 8 * slots) || mainTree.Empty()) {
          return Fail(Status::kCorrupt, "bad main tree");
        }
        s = ReadLengths(lengthLens, 0, kLengthSymbols);
        if (s != Status::kOk) return s;
        if (!lengthTree.Build(lengthLens, kLengthSymbols)) return Fail(Status::kCorrupt, "bad length tree");
        return Status::kOk;
      }
      case kUncompressed: {
        // 1 to 16 bits pad the header to a word boundary, then R0, R1, R2 follow as bytes.
        br.AlignPadding();
        uint64_t at = br.Consumed();
        if (br.Overrun()) return InputEnd();
        const uint8_t* p = br.Input().Need(at, 12);
        if (!p) return InputEnd();
        uint32_t r[3];
        for (int i = 0; i < 3; ++i) {
          r[i] = static_cast<uint32_t>(p[4 * i]) | (static_cast<uint32_t>(p[4 * i + 1]) << 8) |
                 (static_cast<uint32_t>(p[4 * i + 2]) << 16) | (static_cast<uint32_t>(p[4 * i + 3]) << 24);
        }
        r0 = r[0];
        r1 = r[1];
        r2 = r[2];
        br.SeekBytes(at + 12);
        return Status::kOk;
      }
      default:
        return Fail(Status::kCorrupt, "bad block type");
    }
  }

  // Decodes `run` bytes of the current block into the window. *done gets the bytes written.
  Status DecodeRun(uint32_t run, uint32_t* done) {
    uint8_t* win = window.data();
    const uint32_t mask = windowSize - 1;
    uint32_t wp = static_cast<uint32_t>(total & mask);
    uint32_t n = 0;
    if (blockType == kUncompressed) {
      uint64_t at = br.Consumed();
      const uint8_t* p = br.Input().Need(at, run);
      if (!p) return InputEnd();
      std::memcpy(win + wp, p, run);
      br.SeekBytes(at + run);
      *done = run;
      return Status::kOk;
    }
    while (n < run) {
      if (br.Overrun()) {
        *done = n;
        return InputEnd();
      }
      int sym = mainTree.Decode(br);
      if (sym < 0) {
        *done = n;
        return Fail(Status::kCorrupt, "bad main tree symbol");
      }
      if (sym < kNumChars) {
        win[wp++] = static_cast<uint8_t>(sym);
        ++n;
        continue;
      }
      sym -= kNumChars;
      uint32_t len = static_cast<uint32_t>(sym & 7);
      if (len == kPrimaryLengths) {
        int extra = lengthTree.Decode(br);
        if (extra < 0) {
          *done = n;
          return Fail(Status::kCorrupt, "length symbol from an empty length tree");
        }
        len += static_cast<uint32_t>(extra);
      }
      len += kMinMatch;
      int slot = sym >> 3;
      uint32_t off;
      if (slot == 0) {
        off = r0;
      } else if (slot == 1) {
        off = r1;
        r1 = r0;
        r0 = off;
      } else if (slot == 2) {
        off = r2;
        r2 = r0;
        r0 = off;
      } else {
        int extra = kSlots.extra[slot];
        off = kSlots.base[slot] - 2;
        if (blockType == kAligned && extra >= 3) {
          off += br.Read(extra - 3) << 3;
          int a = alignedTree.Decode(br);
          if (a < 0) {
            *done = n;
            return Fail(Status::kCorrupt, "aligned offset from an empty tree");
          }
          off += static_cast<uint32_t>(a);
        } else {
          off += br.Read(extra);
        }
        r2 = r1;
        r1 = r0;
        r0 = off;
      }
      // A frame ends whole: no match runs across its end (nor the block's, nor the window's).
      if (n + len > run) {
        *done = n;
        return Fail(Status::kCorrupt, "match runs past the end of its frame or block");
      }
      if (off == 0 || off > windowSize || off > total + n) {
        *done = n;
        return Fail(Status::kCorrupt, "match offset before the stream start");
      }
      uint32_t src = (wp - off) & mask;
      for (uint32_t i = 0; i < len; ++i) {
        win[wp + i] = win[src];
        src = (src + 1) & mask;
      }
      wp += len;
      n += len;
    }
    *done = n;
    return Status::kOk;
  }

  // Undoes the compressor's E8 call translation on one output frame.
  void Untranslate(uint8_t* frame, uint32_t frameSize, uint64_t frameStart) const {
    if (frameSize <= kTranslationTailBytes) return;
    int32_t pos = static_cast<int32_t>(frameStart);
    const int32_t size = translationSize;
    uint32_t i = 0;
    const uint32_t end = frameSize - static_cast<uint32_t>(kTranslationTailBytes);
    while (i < end) {
      if (frame[i] != 0xE8) {
        ++i;
        ++pos;
        continue;
      }
      uint8_t* p = frame + i + 1;
      int32_t abs = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
      if (static_cast<int64_t>(abs) >= -static_cast<int64_t>(pos) && abs < size) {
        uint32_t rel = abs >= 0 ? static_cast<uint32_t>(abs) - static_cast<uint32_t>(pos)
                                : static_cast<uint32_t>(abs) + static_cast<uint32_t>(size);
        p[0] = static_cast<uint8_t>(rel);
        p[1] = static_cast<uint8_t>(rel >> 8);
        p[2] = static_cast<uint8_t>(rel >> 16);
        p[3] = static_cast<uint8_t>(rel >> 24);
      }
      i += 5;
      pos += 5;
    }
  }
};

LzxDecoder::LzxDecoder() : st_(new State) {}
LzxDecoder::~LzxDecoder() { delete st_; }

Status LzxDecoder::Init(int windowBits, uint64_t resetIntervalBytes) {
  if (windowBits < kLzxMinWindowBits || windowBits > kLzxMaxWindowBits) return Status::kUnsupported;
  if (resetIntervalBytes == 0 || resetIntervalBytes % kLzxFrameBytes != 0) return Status::kUnsupported;
  uint32_t size = 1u << windowBits;
  if (st_->window.size() < size) {
    try {
      st_->window.assign(size, 0);
    } catch (const std::bad_alloc&) {
      st_->window.clear();
      st_->windowSize = 0;
      return Status::kNoMemory;
    }
  }
  st_->windowSize = size;
  st_->windowBits = windowBits;
  st_->slots = PositionSlots(windowBits);
  st_->resetInterval = resetIntervalBytes;
  return Status::kOk;
}

LzxResult LzxDecoder::Decode(ByteView in, uint8_t* out, uint64_t outLen, uint64_t streamLen) {
  State& s = *st_;
  LzxResult r;
  if (s.windowSize == 0) {
    r.status = Status::kUnsupported;
    r.reason = "decoder not initialised";
    return r;
  }
  streamLen = std::max(streamLen, outLen);
  s.br.Start(in);
  s.ResetStream();
  s.total = 0;
  s.reason = "";
  Status st = Status::kOk;
  uint64_t frameStart = 0;
  while (frameStart < outLen && st == Status::kOk) {
    if (frameStart > 0 && frameStart % s.resetInterval == 0) {
      if (s.blockRemaining != 0) {
        st = s.Fail(Status::kCorrupt, "block runs across a reset point");
        break;
      }
      // An uncompressed block's padding byte still belongs before the reset point.
      if (s.blockType == kUncompressed && (s.blockLength & 1)) s.br.SeekBytes(s.br.Consumed() + 1);
      s.ResetStream();
    }
    if (!s.headerRead) {
      if (s.br.Read(1)) {
        uint32_t hi = s.br.Read(16);
        s.translationSize = static_cast<int32_t>((hi << 16) | s.br.Read(16));
      }
      s.headerRead = true;
    }
    // Compressors pad the data to whole frames, and the call translation of the last frame
    // covers the whole frame; so every frame is decoded whole, also the one where the wanted
    // output ends.
    const uint64_t frameEnd = frameStart + kLzxFrameBytes;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kLzxFrameBytes, outLen - frameStart));
    while (s.total < frameEnd) {
      if (s.blockRemaining == 0) {
        st = s.ReadBlockHeader();
        if (st == Status::kOk && s.br.Overrun()) st = s.InputEnd();
        if (st != Status::kOk) break;
        continue;  // a block of length 0 is followed by the next header
      }
      uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(s.blockRemaining, frameEnd - s.total));
      uint32_t done = 0;
      st = s.DecodeRun(run, &done);
      s.total += done;
      if (st != Status::kOk) break;
      s.blockRemaining -= done;
    }
    uint32_t have = static_cast<uint32_t>(std::min<uint64_t>(s.total, frameEnd) - frameStart);
    uint32_t frameSize = kLzxFrameBytes;
    if (st != Status::kOk) {
      // A stream that was not padded ends with the data: its last frame is a short one.
      if (have < want || frameStart + have < streamLen) {
        // Hand out what this frame got before the fault, untranslated.
        std::memcpy(out + frameStart, s.window.data() + (frameStart & (s.windowSize - 1)), std::min(have, want));
        r.produced = frameStart + std::min(have, want);
        break;
      }
      frameSize = static_cast<uint32_t>(streamLen - frameStart);
      st = Status::kOk;
      s.reason = "";
    }
    uint8_t* frame = s.frame.data();
    std::memcpy(frame, s.window.data() + (frameStart & (s.windowSize - 1)), frameSize);
    if (s.translationSize != 0 && frameStart / kLzxFrameBytes < kMaxTranslatedFrames) {
      s.Untranslate(frame, frameSize, frameStart);
    }
    std::memcpy(out + frameStart, frame, want);
    frameStart += want;
    r.produced = frameStart;
    s.br.Align();
    if (frameSize < kLzxFrameBytes) break;
  }
  r.status = st;
  r.reason = s.reason;
  return r;
}

LzxResult LzxDecode(ByteView in, int windowBits, uint64_t resetIntervalBytes, uint64_t outLen,
                    std::vector<uint8_t>* out) {
  LzxResult r;
  LzxDecoder dec;
  r.status = dec.Init(windowBits, resetIntervalBytes);
  if (r.status != Status::kOk) {
    r.reason = r.status == Status::kNoMemory ? "no memory for the window" : "unsupported window or reset interval";
    return r;
  }
  try {
    out->assign(static_cast<size_t>(outLen), 0);
  } catch (const std::bad_alloc&) {
    r.status = Status::kNoMemory;
    r.reason = "no memory for the output";
    return r;
  }
  return dec.Decode(in, out->data(), outLen);
}

}  // namespace ytk::archive
