// The RAR 2.0 method, round trip through the test-side compressor: every kind of symbol and
// block, solid items with the next item's tables at the end of the one before, and damaged or
// cut streams ending cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archive/Rar20TestEncoder.h"
#include "archive/RarTestData.h"
#include "archive/RarLz.h"
#include "archive/RarUnpack.h"

namespace ytk::archive {
namespace {

using ytktest::Rar20Block;
using ytktest::Rar20Counts;
using ytktest::Rar20TestEncoder;
using ytktest::Noise;
using ytktest::Words;

uint32_t Crc(const std::string& s) { return Crc32(0, reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

RarEntry Entry(const std::string& packed, uint64_t unpSize, uint32_t crc, bool solid = false, uint32_t ver = 20) {
  RarEntry e;
  e.unpVer = ver;
  e.method = kRarMethodStored + 3;
  e.unpSize = unpSize;
  e.packSize = packed.size();
  e.dataOffset = 0;
  e.hasCrc = true;
  e.crc = crc;
  e.solid = solid;
  return e;
}

// Interleaved channels of slowly changing samples, as sound or pictures are.
std::string Samples(size_t n, uint32_t channels) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i / channels);
    s[i] = static_cast<char>(128 + 100 * std::sin(t / (9.0 + 4 * static_cast<double>(i % channels))));
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<std::string> items;
  std::vector<Rar20Block> blocks;
};

std::vector<Case> Cases() {
  const std::string far = Noise(300000, 7);
  std::vector<Case> v;
  v.push_back({"one LZ block", {Words(20000, 1)}, {{20000}}});
  v.push_back({"blocks with fresh and kept tables", {Words(30000, 2)}, {{9000}, {9000, false, 1, true}, {12000}}});
  // Repeats beyond 8 KiB and 256 KiB get their longer lengths.
  v.push_back({"distances past both length steps", {far + far.substr(0, 40000) + far.substr(100000, 300)},
               {{far.size() + 40300}}});
  // A repeat distance of exactly 256 and of exactly 8 KiB: the first takes no longer length,
  // the second two steps.
  for (size_t d : {size_t{256}, size_t{0x2000}}) {
    // 256 distinct bytes hold no shorter repeat that could take the distance's place.
    std::string a = Noise(d, 11);
    if (d == 256)
      for (size_t i = 0; i < d; ++i) a[i] = static_cast<char>((i * 167) & 0xFF);
    const std::string gap(20, 'z');
    const std::string data = a + a.substr(0, 100) + gap + a.substr(120, 90) + gap;
    v.push_back({"repeat distance at a length step", {data}, {{data.size()}}});
  }
  for (uint32_t ch = 1; ch <= 4; ++ch)
    v.push_back({"multimedia", {Samples(6000, ch)}, {{6000, true, ch}}});
  v.push_back({"LZ, multimedia and LZ again",
               {Words(5000, 3) + Samples(8000, 2) + Words(5000, 3)},
               {{5000}, {8000, true, 2, true}, {5000, false, 1, true}}});
  // Solid: the second item starts with the first one's tables, the third with tables sent at
  // the end of the second.
  v.push_back({"solid items", {Words(7000, 4), Words(6000, 4), Samples(4000, 3) + Words(3000, 4)},
               {{13000}, {4000, true, 3}, {3000, false, 1, true}}});
  return v;
}

TEST(Rar20, RoundTripOfEveryKindOfSymbolAndBlock) {
  Rar20Counts all;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Rar20TestEncoder enc;
    ytktest::ExpectRoundTrip(enc.Encode(c.items, c.blocks, &all), c.items, 20);
  }
  for (const char* kind : {"literal", "long", "long +1", "long +2", "short", "repeat last", "old 1", "old 2", "old 3",
                           "old 4", "audio byte", "lz switch", "audio switch", "fresh tables", "kept tables",
                           "trailing tables", "zeros 17", "zeros 18", "repeat 16"}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(all[kind], 0);
  }
}

TEST(Rar20, VersionTwentySixIsTheSameMethod) {
  const std::string data = Words(3000, 9);
  Rar20TestEncoder enc;
  const std::string packed = enc.Encode({data}, {{data.size()}}, nullptr)[0];
  RarUnpacker u;
  RarViewInput in{ByteView(packed)};
  StringSink out;
  EXPECT_EQ(u.Decode(in, Entry(packed, data.size(), Crc(data), false, 26), out), Status::kOk);
  EXPECT_EQ(out.bytes, data);
}

TEST(Rar20, CutAndDamagedStreamsEndCleanly) {
  const std::string data = Words(20000, 5) + Samples(3000, 2);
  Rar20TestEncoder enc;
  const std::string packed = enc.Encode({data}, {{20000}, {3000, true, 2}}, nullptr)[0];
  // Cut in half, in the first tables, and before anything.
  ytktest::ExpectDamagedStreamsFail(
      ytktest::DamagedStreams(packed, {packed.size() / 2, 12, 0}, {3, 40, packed.size() / 3, packed.size() - 5}), data,
      20);
}

TEST(Rar20, ASolidItemAfterAFailedOneIsRefused) {
  const std::vector<std::string> items = {Words(4000, 6), Words(4000, 7)};
  Rar20TestEncoder enc;
  const std::vector<std::string> packed = enc.Encode(items, {{8000}}, nullptr);
  RarUnpacker u;
  const std::string cut = packed[0].substr(0, packed[0].size() / 2);
  RarViewInput in0{ByteView(cut)};
  StringSink out0;
  EXPECT_NE(u.Decode(in0, Entry(cut, items[0].size(), Crc(items[0])), out0), Status::kOk);
  RarViewInput in1{ByteView(packed[1])};
  StringSink out1;
  EXPECT_EQ(u.Decode(in1, Entry(packed[1], items[1].size(), Crc(items[1]), true), out1), Status::kCorrupt);
}

}  // namespace
}  // namespace ytk::archive
