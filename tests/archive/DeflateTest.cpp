// Raw deflate/inflate: round trips, output caps, truncation and chunked feeding.
#include <gtest/gtest.h>

#include "archive/Deflate.h"
#include "archive/GeneratedFixtures.h"

namespace ytk::archive {
namespace {

// Strings are packed with DeflateRaw and unpacked with InflateRaw, or with Inflater when the input
// comes in pieces; then the status, the bytes in the sink and the counters are compared. Three of
// the cases share one sample, 100000 pseudo-random hex digits and then 50000 equal letters, so a
// stream holds both varied and highly repetitive data. The digits come from a fixed tag, so the
// sample is the same on each run.
std::string DeflateSample() { return ytktest::FixturePayload("deflate", 100000) + std::string(50000, 'z'); }

TEST(Deflate, RoundTripAndExactConsumption) {
  std::string in = DeflateSample(), packed;
  ASSERT_EQ(DeflateRaw(in, &packed), Status::kOk);
  std::string withTail = packed + "TRAILER";
  StringSink out;
  uint64_t produced = 0, consumed = 0;
  EXPECT_EQ(InflateRaw(withTail, out, in.size(), &produced, &consumed), Status::kOk);
  EXPECT_EQ(out.bytes, in);
  EXPECT_EQ(produced, in.size());
  EXPECT_EQ(consumed, packed.size());  // the bytes after the stream are not taken
}

TEST(Deflate, CapStopsOutputAtTheLimit) {
  std::string in(1 << 20, 'A'), packed;
  ASSERT_EQ(DeflateRaw(in, &packed), Status::kOk);
  struct Row { const char* name; uint64_t cap; Status want; uint64_t wantOut; };
  const Row rows[] = {
      {"exact size passes", in.size(), Status::kOk, in.size()},
      {"one byte short", in.size() - 1, Status::kLimit, in.size() - 1},
      {"small cap", 1000, Status::kLimit, 1000},
      {"zero cap", 0, Status::kLimit, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StringSink out;
    uint64_t produced = 0;
    // A cap equal to the size still lets the decoder reach the end of the stream; with any lower
    // cap output is left over, which gives kLimit, also at zero.
    EXPECT_EQ(InflateRaw(packed, out, r.cap, &produced), r.want);
    EXPECT_EQ(out.bytes.size(), r.wantOut);
    EXPECT_EQ(produced, r.wantOut);
  }
}

TEST(Deflate, DamagedStreamsFailWithoutLooping) {
  std::string in = DeflateSample(), packed;
  ASSERT_EQ(DeflateRaw(in, &packed), Status::kOk);
  StringSink out;
  EXPECT_EQ(InflateRaw(ByteView(packed.data(), packed.size() / 2), out, in.size()), Status::kTruncated);
  StringSink out2;
  // The first three bits are all ones: last block, type 3, which deflate reserves. So this is
  // corrupt, not short.
  EXPECT_EQ(InflateRaw(std::string(64, '\xFF'), out2, 1 << 20), Status::kCorrupt);
  StringSink out3;
  EXPECT_EQ(InflateRaw(ByteView(), out3, 100), Status::kTruncated);
}

TEST(Deflate, ChunkedFeedingMatchesWholeInput) {
  std::string in = DeflateSample(), packed;
  ASSERT_EQ(DeflateRaw(in, &packed, 9), Status::kOk);
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    StringSink out;
    Inflater inf(out, in.size());
    size_t off = 0;
    while (off < packed.size() && !inf.Finished()) {
      size_t n = std::min(chunk, packed.size() - off), used = 0;
      ASSERT_EQ(inf.Feed(reinterpret_cast<const uint8_t*>(packed.data()) + off, n, &used), Status::kOk);
      // Advance by what Feed took, not by n, so off ends on the stream's exact length.
      off += used;
    }
    EXPECT_TRUE(inf.Finished());
    EXPECT_EQ(off, packed.size());
    EXPECT_EQ(out.bytes, in);
  }
}

TEST(Deflate, Crc32OfKnownText) {
  EXPECT_EQ(Crc32(ByteView(std::string("123456789"))), 0xCBF43926u);
  EXPECT_EQ(Crc32(ByteView()), 0u);
}

}  // namespace
}  // namespace ytk::archive
