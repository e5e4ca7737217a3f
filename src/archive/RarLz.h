// The pieces the RAR LZ decoders share: canonical Huffman tables over the bit reader
// (archive/RarBits.h), and the window with its filtered output. Internal to the archive library.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "archive/ArcCommon.h"
#include "archive/RarBits.h"
#include "archive/RarPpm.h"
#include "archive/RarReader.h"

namespace ytk::archive {

// A canonical Huffman table of at most kMaxSymbols symbols with code lengths 0..15.
class RarHuffman {
 public:
  static constexpr int kMaxSymbols = 306;
  static constexpr int kQuickBits = 10;
  // Lengths of N symbols. An over-full or empty table still decodes to symbols in range.
  void Build(const uint8_t* lengths, int n);
  uint32_t Decode(RarBits& b) const {
    uint32_t bits = b.Peek(16);
    uint32_t q = bits >> (16 - kQuickBits);
    if (quickLen_[q]) {
      b.Skip(quickLen_[q]);
      return quickSym_[q];
    }
    return DecodeSlow(b, bits);
  }

 private:
  uint32_t DecodeSlow(RarBits& b, uint32_t bits) const;

  int n_ = 0;
  uint32_t limit_[17] = {};  // left-aligned 16-bit upper bound of the codes of each length
  uint32_t first_[17] = {};  // index in sym_ of the first code of each length
  uint16_t sym_[kMaxSymbols] = {};
  uint8_t quickLen_[1 << kQuickBits] = {};
  uint16_t quickSym_[1 << kQuickBits] = {};
};

// The code lengths of N symbols as both formats send them: 20 bit lengths (4 bits, 15 with a
// run of zeros), then a Huffman code of lengths, repeats and runs of zeros. With Old, each
// length is a delta (mod 16) of the one before it.
Status ReadRarCodeLengths(RarBits& b, uint8_t* t, int n, const uint8_t* old);

// Match lengths, short distances and distance slots as the RAR 2.0 and 2.9 methods send them
// (RAR 2.0 uses the first 48 distance slots).
inline constexpr uint8_t kRarLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kRarLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                               2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kRarShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kRarShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct RarDistTable {
  static constexpr int kSlots = 60;
  uint32_t base[kSlots];
  uint8_t bits[kSlots];
  constexpr RarDistTable() : base(), bits() {
    // Slots per number of extra bits: 4 with none, 2 each for 1 to 15, 14 with 16, 12 with 18.
    constexpr uint8_t kSlotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t dist = 0;
    int slot = 0;
    for (int nbits = 0; nbits < 19; ++nbits) {
      for (int k = 0; k < kSlotsPerBits[nbits]; ++k, ++slot) {
        base[slot] = dist;
        bits[slot] = static_cast<uint8_t>(nbits);
        dist += 1u << nbits;
      }
    }
  }
};
inline constexpr RarDistTable kRarDist;

enum class RarFilterType { kDelta, kE8, kE8E9, kArm, kRgb, kAudio, kItanium, kUpcase };

// A filter over [start, start + length) of the decoded stream, applied when all of it is there.
struct RarFilter {
  RarFilterType type = RarFilterType::kE8;
  uint64_t start = 0;
  uint32_t length = 0;
  uint32_t channels = 0;  // delta, audio; RGB: the line width
  uint32_t posR = 0;      // RGB: which byte of a pixel is red
  bool rar5 = false;      // the E8 transforms of the two formats differ in the offset's range
  std::vector<uint8_t> data;
};

// Applies F to Data (its whole range); the result replaces Data. False for parameters that do
// not fit the data.
bool ApplyRarFilter(RarFilter& f, uint64_t fileOffset);

// The decoded stream: a window of a power-of-two size, flushed through the pending filters to
// the current item's sink.
class RarWindow {
 public:
  // Makes the window hold at least Need bytes (a power of two, at least kMinWindowBytes),
  // keeping the bytes a solid continuation refers to.
  Status Reserve(uint64_t need);
  // Starts the stream afresh (a non-solid item).
  void Restart();
  // Starts an item of UnpSize bytes at the current position.
  void BeginItem(Sink* out, uint64_t unpSize);

  void Put(uint8_t c) {
    buf_[pos_ & mask_] = c;
    ++pos_;
  }
  // False for a distance before the stream's start or beyond the window.
  bool Copy(uint64_t dist, uint32_t len) {
    if (dist == 0 || dist > pos_ || dist > mask_) return false;
    uint64_t src = pos_ - dist;
    for (uint32_t i = 0; i < len; ++i) buf_[(pos_ + i) & mask_] = buf_[(src + i) & mask_];
    pos_ += len;
    return true;
  }
  // Called between symbols: flushes before the window could overwrite unwritten bytes.
  bool NeedsFlush() const { return pos_ - flushed_ >= flushAt_; }
  Status Flush();
  // Flushes everything at the end of the item; filters still waiting for data are damage.
  Status Finish();

  Status AddFilter(RarFilter&& f);
  size_t PendingFilters() const { return filters_.size(); }

  uint64_t Position() const { return pos_; }
  uint64_t ItemDecoded() const { return pos_ - itemStart_; }
  uint64_t ItemWritten() const { return written_; }
  // Whether the item's bytes are all decoded. A filter whose output is shorter than its block
  // (upcase) makes the item take more decoded bytes than it has: its blocks are flushed as soon
  // as they are whole, to learn how many.
  bool ItemFull() {
    if (pos_ - itemStart_ < unpSize_ + shrunk_) return false;
    if (shrinking_ == 0) return true;
    if (pos_ < shrinkingEnd_) return false;
    if (failed_ == Status::kOk) failed_ = Flush();
    return failed_ != Status::kOk || pos_ - itemStart_ >= unpSize_ + shrunk_;
  }
  uint64_t Size() const { return mask_ + 1; }

  static constexpr uint64_t kMinWindowBytes = 64 * 1024;
  // Longest match of either format (RAR 5: 4097 plus 3), with room to spare.
  static constexpr uint64_t kMaxMatchBytes = 0x1100;
  // A filter block of RAR 5 is at most 4 MiB; RAR 2.9's fit its 256 KiB machine memory.
  static constexpr uint32_t kMaxFilterBytes = 4u << 20;
  static constexpr size_t kMaxPendingFilters = 8192;

 private:
  Status Deliver(const uint8_t* p, size_t n);
  Status Emit(const uint8_t* p, size_t n);

  std::vector<uint8_t> buf_;
  uint64_t mask_ = 0;
  uint64_t pos_ = 0;
  uint64_t flushed_ = 0;
  uint64_t flushAt_ = 0;
  std::deque<RarFilter> filters_;
  Sink* out_ = nullptr;
  uint64_t itemStart_ = 0;
  uint64_t unpSize_ = 0;
  uint64_t written_ = 0;
  bool overflow_ = false;
  bool ioError_ = false;
  // Pending filters that may shorten their block, the end of the last one's block, and the
  // bytes those already applied took out.
  size_t shrinking_ = 0;
  uint64_t shrinkingEnd_ = 0;
  uint64_t shrunk_ = 0;
  Status failed_ = Status::kOk;
};

// RAR 5 decoder state kept across the items of a solid stream.
struct Rar5State {
  RarHuffman main, dist, lowDist, rep;
  bool tables = false;
  uint64_t oldDist[4] = {};
  uint32_t lastLen = 0;
  void Reset() { *this = Rar5State(); }
};

// RAR 2.9 decoder state kept across the items of a solid stream.
struct Rar29State {
  RarHuffman main, dist, lowDist, rep;
  uint8_t oldTable[404] = {};
  bool tablesRead = false;
  uint64_t oldDist[4] = {};
  uint32_t lastLen = 0;
  uint32_t prevLowDist = 0;
  uint32_t lowDistRep = 0;
  // Filter definitions referred to by number, and the block length each last used.
  struct Def {
    RarFilterType type;
    bool known;
  };
  std::vector<Def> defs;
  std::vector<uint32_t> oldLengths;
  size_t lastFilter = 0;
  // PPMd blocks.
  bool ppmBlock = false;
  int escChar = 2;
  std::unique_ptr<RarPpm> ppm = std::make_unique<RarPpm>();
  // The model's memory is kept for the next item that asks for as much; its state is not.
  void Reset() {
    std::unique_ptr<RarPpm> keep = std::move(ppm);
    *this = Rar29State();
    keep->Forget();
    ppm = std::move(keep);
  }
};

// RAR 2.0 decoder state kept across the items of a solid stream.
struct Rar20State {
  static constexpr int kAudioSymbols = 257;
  static constexpr int kMaxChannels = 4;
  RarHuffman main, dist, rep;
  RarHuffman audio[kMaxChannels];
  uint8_t oldTable[kAudioSymbols * kMaxChannels] = {};
  bool tablesRead = false;
  // The last item's trailing table could not be read: a continuation has no sound state.
  bool damaged = false;
  // Multimedia blocks: each channel's byte is predicted from its last ones and the other
  // channel's last change; the stream carries the prediction's error.
  bool audioBlock = false;
  uint32_t channels = 1;
  uint32_t curChannel = 0;
  int channelDelta = 0;
  struct Channel {
    int k[5] = {};
    int d[4] = {};
    int lastDelta = 0;
    uint32_t dif[11] = {};
    uint32_t count = 0;
    int lastChar = 0;
  };
  Channel channel[kMaxChannels];
  uint64_t oldDist[4] = {};
  uint32_t oldDistPtr = 0;
  uint64_t lastDist = 0;
  uint32_t lastLen = 0;
  void Reset() { *this = Rar20State(); }
};

// RAR 1.5 decoder state kept across the items of a solid stream.
struct Rar15State {
  // An alphabet whose entries move to the front as they are used: an entry holds its value in
  // the high byte and its use count in the low byte; next[count] is the place an entry whose
  // count grows from Count moves to. When a count would pass MaxCount, all counts fall back to
  // eight classes of 32 places.
  struct Alphabet {
    uint16_t entry[256];
    uint8_t next[256];
    uint32_t maxCount;
    void Rescale();
    // The value at Place; the entry then moves.
    uint32_t Take(uint32_t place);
  };
  Alphabet chars{}, dists{}, flags{};
  // Short distances, each used one moving a place forward.
  uint8_t shortDists[256] = {};
  bool started = false;
  // Running averages that choose among the fixed codes, and how far literals and long matches
  // have been winning, which decides what a flag bit means.
  uint32_t avrPlc = 0, avrPlcB = 0, avrLn1 = 0, avrLn2 = 0, avrLn3 = 0;
  uint32_t numHuf = 0, nhfb = 0, nlzb = 0, maxDist3 = 0;
  bool buf60 = false;  // lengths of 3 take a longer code and distances of 32 KiB and more a code
  uint64_t oldDist[4] = {};
  uint32_t oldDistPtr = 0;
  uint64_t lastDist = 0;
  uint32_t lastLen = 0;
  // Per item: the flag byte being used, its bits left, the run of literals without flags, and
  // how many repeats of the last match came in a row.
  uint32_t flagBuf = 0;
  int flagsLeft = 0;
  bool stMode = false;
  uint32_t repeats = 0;
  void Reset() { *this = Rar15State(); }
};

class RarLzState {
 public:
  RarWindow window;
  Rar5State s5;
  Rar29State s29;
  Rar20State s20;
  Rar15State s15;
  bool chainOk = false;  // the state is that of the last item of a solid stream
  uint32_t format = 0;   // 50, 29, 20 or 15: the format the state belongs to
};

// Decode one item's packed bits into W, up to its size or the end of its data.
Status DecodeRar5(RarBits& b, RarWindow& w, Rar5State& s);
Status DecodeRar29(RarBits& b, RarWindow& w, Rar29State& s);
Status DecodeRar20(RarBits& b, RarWindow& w, Rar20State& s);
Status DecodeRar15(RarBits& b, RarWindow& w, Rar15State& s);
// RAR 2.0's prediction step of a multimedia byte: the byte the channel's error Delta gives.
uint8_t Rar20AudioByte(Rar20State& s, uint32_t delta);

}  // namespace ytk::archive
