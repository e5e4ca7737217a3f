// Test data of the RAR method tests (text with repeats at many distances, and noise), and the
// round trip of a test compressor's stream through the library's decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/Deflate.h"
#include "archive/RarUnpack.h"

namespace ytktest {

// Text of words with repeats at many distances: literals, long and short matches and the
// repeat distances all occur.
inline std::string Words(size_t n, uint32_t seed) {
  static const char* kWords[] = {"scan ", "file ", "registry ", "a ", "of ", "the ", "quarantine\r\n", "ab", "xyz",
                                 "0123456789", "Z", "\t", "key\\", "C:\\Windows\\", "rootkit "};
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += kWords[(x >> 16) % (sizeof kWords / sizeof *kWords)];
    if ((x >> 8) % 7 == 0) s += static_cast<char>('A' + (x >> 20) % 26);
  }
  s.resize(n);
  return s;
}

inline std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// An entry of unpack version Ver whose data is all of Packed.
inline ytk::archive::RarEntry StreamEntry(const std::string& packed, const std::string& item, uint32_t ver,
                                          bool solid = false) {
  ytk::archive::RarEntry e;
  e.unpVer = ver;
  e.method = ytk::archive::kRarMethodStored + 3;
  e.unpSize = item.size();
  e.packSize = packed.size();
  e.dataOffset = 0;
  e.hasCrc = true;
  e.crc = ytk::archive::Crc32(0, reinterpret_cast<const uint8_t*>(item.data()), item.size());
  e.solid = solid;
  return e;
}

// The items of one stream decoded in order by one decoder reading Chunk bytes at a time.
inline std::vector<std::pair<ytk::archive::Status, std::string>> DecodeStream(const std::vector<std::string>& packed,
                                                                            const std::vector<std::string>& items,
                                                                            uint32_t ver, size_t chunk) {
  using namespace ytk::archive;
  std::vector<std::pair<Status, std::string>> out;
  RarUnpacker u(chunk);
  for (size_t i = 0; i < packed.size(); ++i) {
    RarViewInput in{ytk::ByteView(packed[i])};
    StringSink sink;
    const Status s = u.Decode(in, StreamEntry(packed[i], items[i], ver, i > 0), sink);
    out.emplace_back(s, sink.bytes);
  }
  return out;
}

// Every item comes back whole, read all at once and in small chunks.
inline void ExpectRoundTrip(const std::vector<std::string>& packed, const std::vector<std::string>& items,
                            uint32_t ver) {
  ASSERT_EQ(packed.size(), items.size());
  for (size_t chunk : {size_t{64 * 1024}, size_t{7}}) {
    SCOPED_TRACE(chunk);
    const auto got = DecodeStream(packed, items, ver, chunk);
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].first, ytk::archive::Status::kOk);
      EXPECT_TRUE(got[i].second == items[i]) << got[i].second.size() << " of " << items[i].size();
    }
  }
}

// A stream cut or damaged: decoding it as an item of Data fails, writes no more than Data, and
// what a cut stream gave is the data's own beginning.
struct DamagedStream {
  const char* name;
  std::string bytes;
  bool cut = false;
};

// Packed cut at the given lengths and with a byte flipped at each of the given offsets.
inline std::vector<DamagedStream> DamagedStreams(const std::string& packed, const std::vector<size_t>& cuts,
                                                 const std::vector<size_t>& flips) {
  std::vector<DamagedStream> rows;
  for (size_t n : cuts) rows.push_back({"cut", packed.substr(0, n), true});
  for (size_t at : flips) {
    std::string flipped = packed;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    rows.push_back({"a damaged byte", flipped});
  }
  return rows;
}

// CutStatus: what a cut stream must answer (kOk: any error).
inline void ExpectDamagedStreamsFail(const std::vector<DamagedStream>& rows, const std::string& data, uint32_t ver,
                                     ytk::archive::Status cutStatus = ytk::archive::Status::kOk) {
  using namespace ytk::archive;
  for (const DamagedStream& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(r.bytes.size()));
    RarUnpacker u;
    RarViewInput in{ytk::ByteView(r.bytes)};
    StringSink out;
    const Status s = u.Decode(in, StreamEntry(r.bytes, data, ver), out);
    EXPECT_NE(s, Status::kOk);
    EXPECT_LE(out.bytes.size(), data.size());
    if (r.cut) {
      if (cutStatus != Status::kOk) {
        EXPECT_EQ(s, cutStatus);
      }
      EXPECT_EQ(data.compare(0, out.bytes.size(), out.bytes), 0);
    }
  }
}

}  // namespace ytktest
