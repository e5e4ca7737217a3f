// LZX decoding: every block kind, the call translation, reset intervals other than the window,
// matches across frame ends, prefixes, and damaged or short streams.
#include <gtest/gtest.h>

#include "archive/Lzx.h"
#include "archive/LzxTestEncoder.h"

namespace ytk::archive {
namespace {

using ytktest::LzxEncode;
using ytktest::LzxEncodeOptions;

// Text with long repeats, noise, and x86-like calls (E8 and a small relative operand).
std::string Sample(size_t size, uint32_t seed) {
  std::string s;
  uint32_t x = seed;
  auto next = [&x] { return x = x * 1103515245u + 12345u; };
  const char* phrases[] = {"<p>compiled help page</p>\n", "mov eax, [ebp+8]\n", "\x55\x8B\xEC\x83\xEC"};
  while (s.size() < size) {
    switch ((next() >> 16) % 4) {
      case 0: s += phrases[(next() >> 16) % 3]; break;
      case 1:
        for (int i = 0; i < 8; ++i) s += static_cast<char>(next() >> 24);
        break;
      case 2: {
        int32_t rel = static_cast<int32_t>((next() >> 16) % 40000) - 20000;
        s += '\xE8';
        for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(rel) >> (8 * i)) & 0xFF);
        break;
      }
      default:
        if (s.size() > 300) s += s.substr(s.size() - 300 + (next() >> 16) % 200, 40 + (next() >> 16) % 200);
    }
  }
  s.resize(size);
  return s;
}

std::string Decoded(const std::string& stream, int windowBits, uint64_t reset, uint64_t len, LzxResult* r) {
  std::vector<uint8_t> out;
  *r = LzxDecode(stream, windowBits, reset, len, &out);
  return std::string(out.begin(), out.end());
}

TEST(Lzx, RoundTripsEveryBlockKindWindowAndResetInterval) {
  using B = LzxEncodeOptions;
  struct Row {
    const char* name;
    int windowBits;
    uint32_t reset;
    B::Blocks blocks;
    uint32_t blockBytes;
    size_t size;
  };
  const Row rows[] = {
      {"verbatim, reset = window", 16, 65536, B::kVerbatim, 0, 200000},
      {"aligned offsets", 16, 65536, B::kAligned, 0, 200000},
      {"uncompressed blocks, odd lengths", 15, 32768, B::kUncompressed, 12345, 100001},
      {"mixed blocks inside frames", 17, 131072, B::kMixed, 20000, 300000},
      {"reset interval below the window", 17, 32768, B::kMixed, 9999, 140000},
      {"reset interval above the window", 15, 131072, B::kVerbatim, 0, 300000},
      {"largest window", 21, 2 * 1024 * 1024, B::kAligned, 0, 70000},
      {"window of 2^20 (42 slots)", 20, 1024 * 1024, B::kVerbatim, 50000, 120000},
      {"one short frame", 15, 32768, B::kVerbatim, 0, 5000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LzxEncodeOptions o;
    o.windowBits = r.windowBits;
    o.resetInterval = r.reset;
    o.blocks = r.blocks;
    o.blockBytes = r.blockBytes;
    std::string in = Sample(r.size, static_cast<uint32_t>(r.size));
    std::string stream = LzxEncode(in, o).stream;
    if (r.blocks != B::kUncompressed) {
      EXPECT_LT(stream.size(), in.size());
    }
    LzxResult res;
    std::string out = Decoded(stream, r.windowBits, r.reset, in.size(), &res);
    EXPECT_EQ(res.status, Status::kOk) << res.reason;
    EXPECT_EQ(res.produced, in.size());
    EXPECT_TRUE(out == in);
  }
}

TEST(Lzx, UndoesTheCallTranslation) {
  std::string in = Sample(150000, 7);
  LzxEncodeOptions o;
  o.blocks = LzxEncodeOptions::kMixed;
  o.blockBytes = 30000;
  o.translationSize = 12000000;
  ytktest::LzxEncoded enc = LzxEncode(in, o);
  ASSERT_GT(enc.translatedCalls, 100u);  // the stream really holds translated operands
  LzxResult r;
  EXPECT_TRUE(Decoded(enc.stream, 16, 65536, in.size(), &r) == in);
  EXPECT_EQ(r.status, Status::kOk) << r.reason;
  // The last ten bytes of a frame are never translated, and a frame counts whole also where
  // the data ends inside it: a call near the data's end is translated.
  std::string tail(kLzxFrameBytes + 100, 'a');
  tail.replace(kLzxFrameBytes - 8, 5, std::string("\xE8\x10\0\0\0", 5));
  tail.replace(kLzxFrameBytes + 95, 5, std::string("\xE8\x10\0\0\0", 5));
  enc = LzxEncode(tail, o);
  EXPECT_EQ(enc.translatedCalls, 1u);
  EXPECT_EQ(Decoded(enc.stream, 16, 65536, tail.size(), &r), tail);
  EXPECT_EQ(r.status, Status::kOk) << r.reason;
  // A stream that ends with its data (not padded) has a short last frame.
  o.padToFrame = false;
  enc = LzxEncode(tail, o);
  EXPECT_EQ(enc.translatedCalls, 0u);
  EXPECT_EQ(Decoded(enc.stream, 16, 65536, tail.size(), &r), tail);
  EXPECT_EQ(r.status, Status::kOk) << r.reason;
}

TEST(Lzx, FrameAlignedPrefixMatchesTheWholeDecode) {
  std::string in = Sample(200000, 3);
  LzxEncodeOptions o;
  o.translationSize = 5000000;
  std::string stream = LzxEncode(in, o).stream;
  LzxResult r;
  std::string part = Decoded(stream, 16, 65536, 3 * kLzxFrameBytes, &r);
  EXPECT_EQ(r.status, Status::kOk) << r.reason;
  EXPECT_TRUE(part == in.substr(0, 3 * kLzxFrameBytes));
}

TEST(Lzx, RefusesWindowsAndIntervalsOutsideTheFormat) {
  LzxDecoder d;
  EXPECT_EQ(d.Init(14, 32768), Status::kUnsupported);
  EXPECT_EQ(d.Init(22, 32768), Status::kUnsupported);
  EXPECT_EQ(d.Init(16, 0), Status::kUnsupported);
  EXPECT_EQ(d.Init(16, 40000), Status::kUnsupported);
  uint8_t out[16];
  EXPECT_EQ(d.Decode(ByteView("xx", 2), out, sizeof out).status, Status::kUnsupported);  // never initialised
  EXPECT_EQ(d.Init(15, 32768), Status::kOk);
  EXPECT_EQ(d.Init(21, 65536), Status::kOk);  // the window grows and is kept
}

TEST(Lzx, DamagedOrShortStreamsStopWithTheSoundPrefix) {
  std::string in = Sample(100000, 11);
  LzxEncodeOptions o;
  o.blocks = LzxEncodeOptions::kMixed;
  o.blockBytes = 16384;
  ytktest::LzxEncoded enc = LzxEncode(in, o);
  const std::string& s = enc.stream;

  LzxResult r;
  // Cut after the second frame: the first two frames come out whole.
  std::string cut = s.substr(0, static_cast<size_t>(enc.frameOffsets[2]) + 3);
  std::string out = Decoded(cut, 16, 65536, in.size(), &r);
  // Zero padding past the cut may read as a bad symbol before the input counts as ended.
  EXPECT_TRUE(r.status == Status::kTruncated || r.status == Status::kCorrupt) << r.reason;
  EXPECT_GE(r.produced, 2 * kLzxFrameBytes);
  EXPECT_LT(r.produced, in.size());
  EXPECT_TRUE(out.substr(0, static_cast<size_t>(r.produced)) == in.substr(0, static_cast<size_t>(r.produced)));
  EXPECT_EQ(out.substr(static_cast<size_t>(r.produced)), std::string(in.size() - r.produced, '\0'));

  // Block type 0 and 7 are not blocks; an empty input is a short stream.
  for (uint8_t head : {0x00, 0x0E}) {
    SCOPED_TRACE(static_cast<int>(head));
    std::string bad = std::string(1, '\0') + static_cast<char>(head) + s.substr(2);
    Decoded(bad, 16, 65536, in.size(), &r);
    EXPECT_EQ(r.status, Status::kCorrupt);
    EXPECT_EQ(r.produced, 0u);
  }
  Decoded(std::string(), 16, 65536, 1000, &r);
  EXPECT_NE(r.status, Status::kOk);

  // A stream asking for more output than it holds ends at its end, never loops on padding.
  Decoded(s, 16, 65536, in.size() + 5 * kLzxFrameBytes, &r);
  EXPECT_NE(r.status, Status::kOk);
  EXPECT_GE(r.produced, in.size() - (in.size() % kLzxFrameBytes));
}

TEST(Lzx, FlippedBitsNeverReadOrWriteOutOfBounds) {
  std::string in = Sample(70000, 5);
  LzxEncodeOptions o;
  o.blocks = LzxEncodeOptions::kMixed;
  o.blockBytes = 7000;
  o.translationSize = 100000;
  std::string s = LzxEncode(in, o).stream;
  uint32_t x = 99;
  size_t damaged = 0;
  for (int i = 0; i < 300; ++i) {
    std::string m = s;
    for (int k = 0; k < 1 + i % 4; ++k) {
      x = x * 1103515245u + 12345u;
      m[(x >> 8) % m.size()] ^= static_cast<char>(1 << ((x >> 4) % 8));
    }
    LzxResult r;
    std::string out = Decoded(m, 16, 65536, in.size(), &r);
    EXPECT_LE(r.produced, in.size());
    EXPECT_EQ(out.size(), in.size());
    damaged += r.status != Status::kOk;
  }
  EXPECT_GT(damaged, 0u);  // the flips do reach the decoder's checks
}

}  // namespace
}  // namespace ytk::archive
