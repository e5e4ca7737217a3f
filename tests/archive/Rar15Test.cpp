// The RAR 1.5 method, round trip through the test-side compressor: every kind of code, the
// alphabets' rescaling, solid items continuing the state of the one before, and damaged or cut
// streams ending cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Rar15TestEncoder.h"
#include "archive/RarTestData.h"
#include "archive/RarLz.h"
#include "archive/RarUnpack.h"

namespace ytk::archive::rar15 {
namespace {

using ytktest::Noise;
using ytktest::Rar15Counts;
using ytktest::Rar15Style;
using ytktest::Rar15TestEncoder;
using ytktest::Words;

RarEntry Entry(const std::string& packed, const std::string& item) { return ytktest::StreamEntry(packed, item, 15); }

uint32_t Next(uint32_t& x) {
  x = x * 1664525u + 1013904223u;
  return x >> 8;
}

// Copies from near distances (under 128, so the long matches share a distance alphabet entry)
// between single noise bytes.
std::string NearCopies(size_t n, uint32_t seed) {
  std::string s = Noise(200, seed);
  while (s.size() < n) {
    const size_t d = 20 + Next(seed) % 108, len = 12 + Next(seed) % 20;
    for (size_t i = 0; i < len; ++i) s += s[s.size() - d];
    s += static_cast<char>(Next(seed));
  }
  s.resize(n);
  return s;
}

// Noise with short copies from just below 32 KiB back and from beyond it.
std::string FarCopies(size_t n, uint32_t seed) {
  std::string s = Noise(n, seed);
  for (size_t p = 0x10000; p + 300 < n; p += 150 + Next(seed) % 200) {
    const size_t d = Next(seed) % 3 == 0 ? 0x8000 + Next(seed) % 0x7F00 : 0x7F00 + Next(seed) % 0x100;
    const size_t len = 4 + Next(seed) % (d >= 0x8000 ? 60 : 3);
    for (size_t i = 0; i < len; ++i) s[p + i] = s[p + i - d];
  }
  return s;
}

// Random letters of a small alphabet: literals at the first places, and many matches of the
// shortest length.
std::string Letters(size_t n, uint32_t letters, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>('a' + Next(seed) % letters);
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> items;
  Rar15Style style;
};

std::vector<Case> Cases() {
  std::vector<Case> v;
  v.push_back({"text", {Words(30000, 1)}, {}});
  v.push_back({"text with varied choices", {Words(30000, 2)}, {7, true, false, 6}});
  // Few symbols, sent as literals only: the first places and their rescaling, then noise for
  // the flat codes.
  v.push_back({"literals", {std::string(3000, 'a') + Words(4000, 3) + Noise(6000, 3)}, {3, false, false, 0}});
  v.push_back({"near copies", {NearCopies(40000, 4)}, {4, true, false, 9}});
  v.push_back({"shortest matches", {Letters(30000, 12, 12)}, {12, true, false, 0}});
  v.push_back({"far copies", {FarCopies(110000, 5)}, {5, true, false, 11}});
  // Short codes only: a run of repeats of the last match, and flag bytes of one value.
  std::string periodic;
  for (int i = 0; i < 3000; ++i) periodic += "abcdefg";
  v.push_back({"short codes", {periodic + Words(8000, 6)}, {6, true, true, 5}});
  v.push_back({"solid items", {Words(7000, 8), NearCopies(6000, 8), Words(5000, 8) + Noise(2000, 9)}, {8, true, false, 7}});
  return v;
}

TEST(Rar15, RoundTripOfEveryKindOfCode) {
  Rar15Counts all;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Rar15TestEncoder enc;
    ytktest::ExpectRoundTrip(enc.Encode(c.items, c.style, &all), c.items, 15);
  }
  for (const char* kind :
       {"literal code 0", "literal code 1", "literal code 2", "literal code 3", "literal code 4", "flags stop",
        "literal without flags", "match without flags", "flags again", "literal after a zero flag",
        "long match on a one flag", "long length unary", "long length byte", "long length code 1",
        "long length code 2", "long distance code 0", "long distance code 1", "long distance code 2", "long near",
        "long past the low step", "long past the high step",
        "high step after many shortest matches", "short", "short codes of the second set",
        "repeat last", "third repeat", "no third repeat", "old 1", "old 2", "old 3", "old 4", "old past both steps",
        "far codes on", "far codes off", "far", "literal alphabet rescaled", "distance alphabet rescaled",
        "flag alphabet rescaled"}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(all[kind], 0);
  }
}

TEST(Rar15, CutAndDamagedStreamsEndCleanly) {
  const std::string data = Words(20000, 10) + NearCopies(5000, 10);
  Rar15TestEncoder enc;
  const std::string packed = enc.Encode({data}, {10, true, false, 5}, nullptr)[0];
  // Cut in half, after the first flag byte, and before anything.
  std::vector<ytktest::DamagedStream> rows =
      ytktest::DamagedStreams(packed, {packed.size() / 2, 2, 0}, {1, 30, packed.size() / 3, packed.size() - 4});
  rows.push_back({"all ones", std::string(4000, '\xFF')});
  rows.push_back({"all zeros", std::string(4000, '\0')});
  ytktest::ExpectDamagedStreamsFail(rows, data, 15, Status::kTruncated);
}

TEST(Rar15, AnEmptyItemReadsNothing) {
  RarUnpacker u;
  const std::string none;
  RarViewInput in{ByteView(none)};
  StringSink out;
  EXPECT_EQ(u.Decode(in, Entry(none, none), out), Status::kOk);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace ytk::archive::rar15
