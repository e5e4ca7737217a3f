// MD5 and SHA-1: published vectors, block boundaries, chunked feeding, streams and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "TestUtil.h"
#include "core/security/SHA1.h"
#include "core/security/md5.h"

namespace ytk {
namespace {

// Checks the MD5 and SHA-1 code against fixed digests, then checks its other entry points against
// those results. Md5Hex and Sha1Hex digest a whole string in memory; once the vector and boundary
// tests have pinned them, the stream and file tests use them as the reference. Pattern supplies
// the repeatable data, and two stream classes act out read failures and wrong sizes. The failure
// tests fill a digest with a non-zero byte first, so that a zero result proves the call wrote it.
std::string Md5Hex(const std::string& s) {
  TMD5Digest d;
  MD5OfString(s, d);
  return MD5DigestToHex(d);
}

// Goes through the context calls by hand. SHA1Final takes the context first and the digest second,
// the reverse of MD5Final.
std::string Sha1Hex(const std::string& s) {
  TSHA1Context c;
  SHA1Init(c);
  SHA1Update(c, s.data(), s.size());
  TSHA1Digest d;
  SHA1Final(c, d);
  return SHA1DigestToHex(d);
}

// Bytes whose digests were taken with an independent implementation.
std::string Pattern(size_t n) {
  std::string s;
  // Gives 3, 10, 17 and so on; index 36 gives 255 and index 37 wraps to 6. As 7 is odd, every byte
  // value turns up once in 256 bytes, zero included. The digests in kBoundaries hold for this
  // formula only, so changing it means taking them anew.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 3) & 255));
  return s;
}

TEST(MD5, Rfc1321Vectors) {
  struct Row {
    std::string text;
    const char* hex;
  } rows[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const Row& r : rows) {
    // Cut to 20 characters so that a failure in the million-byte row does not flood the output.
    SCOPED_TRACE(r.text.substr(0, 20));
    EXPECT_EQ(Md5Hex(r.text), r.hex);
  }
}

// The third text is 56 bytes long: with the padding byte and the 8-byte length it needs 65 bytes,
// so it spills into a second block. The million bytes are exactly 15625 blocks of 64, so their
// padding takes a block of its own.
TEST(SHA1, Fips180Vectors) {
  struct Row {
    std::string text;
    const char* hex;
  } rows[] = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 20));
    EXPECT_EQ(Sha1Hex(r.text), r.hex);
  }
}

// Lengths around the 56-byte padding limit and the block and read sizes, where padding and
// buffering faults show.
struct BoundaryRow {
  // The number of Pattern bytes that both digests of the row were taken from.
  size_t length;
  const char* md5;
  const char* sha1;
};
// Padding adds at least one byte and an 8-byte length: 55 bytes fill one 64-byte block exactly (55
// + 1 + 8), while 56 need a second one.
const BoundaryRow kBoundaries[] = {
    {55, "52C0E574E1198DE5FE3F8F11440DCB1B", "DDF57317EF34BFEE3B6DF83D359098930EB278BC"},
    {56, "46C9907FC908EE68B1E7B8E71286A518", "A0D492BB0FC889D0ECA3BC137066AB6F4F74F369"},
    {63, "A62F6D59E837867693F042F5B8F5A236", "C55856749BEF509BDFE6BFEBFC7BF4E793E82132"},
    {64, "7160B8FB5E9E4023D549C3971FBAEEAD", "BEDE92BE29C3874E1B54DDC77988D606FC857A8E"},
    {65, "70BD662E7AEFBDA85A0F7244167B7897", "B05A80522B053D6DC7E0A517D0E70212C7DAD11F"},
    {127, "ACCE2474D6CC8302120D09C818D17EF7", "34D5E582029E9B9B85B2FEBE31DA3DB7CDABAAEA"},
    {128, "10B2DA1A82F16D99A81A7203FE9F02CB", "A09133E6730FFE899EFB70204CB5646CD5DC24EE"},
    {4095, "53DE317667CA40D9642E2D859BFBFD16", "42FFC5BCBF726E50581E9EFAEAD4022E015795E7"},
    {4096, "D105289F5617C241F52A191C6B2FC809", "6272F6754CD52A09ECC9C22764B6CC138A7C907B"},
    {4097, "C7CFB8A6D3D4929F9035E0918250B62D", "FDB2E012E62D840B9EA0BB5D7BCFD4E4378A41E9"},
};

TEST(Digests, BlockBoundariesWholeAndInChunks) {
  for (const BoundaryRow& r : kBoundaries) {
    SCOPED_TRACE(r.length);
    std::string data = Pattern(r.length);
    EXPECT_EQ(Md5Hex(data), r.md5);
    EXPECT_EQ(Sha1Hex(data), r.sha1);
    // Fed in uneven chunks, the digest must not change.
    for (size_t chunk : {1u, 3u, 63u, 65u}) {
      SCOPED_TRACE(chunk);
      TMD5Context m;
      TSHA1Context s;
      MD5Init(m);
      SHA1Init(s);
      // Both contexts get the same pieces. With 65 bytes and chunk 63 these are 63 and 2, so the
      // second piece completes a block that was left partly filled; chunk 65 instead brings more
      // than a whole block in one call.
      for (size_t off = 0; off < data.size(); off += chunk) {
        // The last piece is cut to what is left, so no call reads past the data.
        size_t n = std::min(chunk, data.size() - off);
        MD5Update(m, data.data() + off, n);
        SHA1Update(s, data.data() + off, n);
      }
      TMD5Digest md;
      TSHA1Digest sd;
      MD5Final(md, m);
      SHA1Final(s, sd);
      EXPECT_EQ(MD5DigestToHex(md), r.md5);
      EXPECT_EQ(SHA1DigestToHex(sd), r.sha1);
    }
  }
}

TEST(Digests, FinalClearsTheContext) {
  TMD5Context m;
  MD5Init(m);
  MD5Update(m, "abc", 3);
  TMD5Digest md;
  MD5Final(md, m);
  TSHA1Context s;
  SHA1Init(s);
  SHA1Update(s, "abc", 3);
  TSHA1Digest sd;
  SHA1Final(s, sd);
  // The contexts are compared as raw bytes, so every member, and any padding between members, must
  // be zero after the final call.
  const uint8_t* mb = reinterpret_cast<const uint8_t*>(&m);
  const uint8_t* sb = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_TRUE(std::all_of(mb, mb + sizeof m, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(sb, sb + sizeof s, [](uint8_t b) { return b == 0; }));
}

TEST(Digests, BufferFormMatchesStringForm) {
  // 300 bytes are four whole blocks and 44 bytes over, so both forms go through full blocks and a
  // partial one.
  std::string data = Pattern(300);
  TMD5Digest a, b;
  MD5OfBuffer(data.data(), data.size(), a);
  MD5OfString(data, b);
  EXPECT_EQ(a, b);
}

TEST(Digests, HexIsUpperCaseWithoutSeparators) {
  TMD5Digest md;
  // The digest is filled by hand, from A0 to AF, so only the conversion to text is tested.
  for (size_t i = 0; i < md.size(); ++i) md[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(MD5DigestToHex(md), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  TSHA1Digest sd{};
  // Small values at the ends show that leading zeros are kept: 0x0F must give "0F", not "F".
  sd[0] = 0x0F;
  sd[19] = 0xF0;
  EXPECT_EQ(SHA1DigestToHex(sd), "0F000000000000000000000000000000000000F0");
}

// A stream that can be told to fail or throw after some reads.
class FaultyStream : public TStringStream {
 public:
  enum Fault { kNone, kError, kThrow };
  FaultyStream(std::string data, int goodReads, Fault fault)
      : TStringStream(std::move(data)), goodReads_(goodReads), fault_(fault) {}
  int64_t Read(void* buffer, size_t count) override {
    // Counts down on each call: with goodReads 1 the first read passes and the second one meets
    // the fault. With kNone reads go through even after the count has run out.
    if (goodReads_-- <= 0) {
      if (fault_ == kError) return -1;
      if (fault_ == kThrow) throw std::runtime_error("device gone");
    }
    return TStringStream::Read(buffer, count);
  }

 private:
  int goodReads_;
  Fault fault_;
};

// A stream that claims a size other than what it holds (a file grown or cut meanwhile).
class SizedStream : public TStringStream {
 public:
  SizedStream(std::string data, int64_t claimed) : TStringStream(std::move(data)), claimed_(claimed) {}
  int64_t Size() const override { return claimed_; }
  // Accepts positions up to the claimed size but stops at the real end: with 6000 bytes held and
  // 9000 claimed, Seek(9000) answers true and stands at 6000.
  bool Seek(int64_t pos) override { return pos >= 0 && pos <= claimed_ && TStringStream::Seek(std::min(pos, TStringStream::Size())); }

 private:
  int64_t claimed_;
};

TEST(Digests, StreamInTheMiddleIsDigestedWholeAndPositionKept) {
  std::string data = Pattern(10000);
  TStringStream s(data);
  // Starting off zero shows two things at once: the digest covers all 10000 bytes, not just the
  // last 5000, and the position is put back to 5000 afterwards.
  ASSERT_TRUE(s.Seek(5000));
  TMD5Digest md;
  TSHA1Digest sd;
  ASSERT_TRUE(MD5OfStream(s, md));
  EXPECT_EQ(s.Position(), 5000);
  ASSERT_TRUE(SHA1OfStream(s, sd));
  EXPECT_EQ(s.Position(), 5000);
  EXPECT_EQ(MD5DigestToHex(md), Md5Hex(data));
  EXPECT_EQ(SHA1DigestToHex(sd), Sha1Hex(data));
}

TEST(Digests, StreamReadFailureAnswersFalseAndKeepsPosition) {
  TMD5Digest md;
  md.fill(0x55);
  // The error comes on the second read, after data has already gone into the digest, so a partial
  // result must not get out.
  FaultyStream bad(Pattern(10000), 1, FaultyStream::kError);
  ASSERT_TRUE(bad.Seek(7));
  EXPECT_FALSE(MD5OfStream(bad, md));
  EXPECT_EQ(MD5DigestToHex(md), std::string(32, '0'));
  EXPECT_EQ(bad.Position(), 7);

  TSHA1Digest sd;
  FaultyStream throwing(Pattern(10000), 2, FaultyStream::kThrow);
  ASSERT_TRUE(throwing.Seek(9));
  // The exception has to reach the caller; only the position is checked after it.
  EXPECT_THROW(SHA1OfStream(throwing, sd), std::runtime_error);
  EXPECT_EQ(throwing.Position(), 9);  // put back even though the read raised
}

TEST(Digests, StreamIsReadUpToItsSizeAtTheStart) {
  std::string data = Pattern(6000);
  // Grown after the size was taken: only the first 5000 bytes count.
  SizedStream grown(data, 5000);
  TMD5Digest md;
  ASSERT_TRUE(MD5OfStream(grown, md));
  EXPECT_EQ(MD5DigestToHex(md), Md5Hex(data.substr(0, 5000)));
  // Cut: reading stops at the first empty read.
  SizedStream cut(data, 9000);
  ASSERT_TRUE(MD5OfStream(cut, md));
  // The stream claims 9000 bytes but holds 6000. The early end is no failure: the call answers
  // true with the digest of what was there.
  EXPECT_EQ(MD5DigestToHex(md), Md5Hex(data));
}

TEST(Digests, Files) {
  ytktest::TempDir dir;
  std::string data = Pattern(10000);
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("f.bin"), data));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("empty.bin"), ""));
  TMD5Digest md;
  TSHA1Digest sd;
  ASSERT_TRUE(MD5OfFile(dir.File("f.bin"), md));
  ASSERT_TRUE(SHA1OfFile(dir.File("f.bin"), sd));
  EXPECT_EQ(MD5DigestToHex(md), Md5Hex(data));
  EXPECT_EQ(SHA1DigestToHex(sd), Sha1Hex(data));
  ASSERT_TRUE(MD5OfFile(dir.File("empty.bin"), md));
  // An empty file is a success and has the digest of empty data, which sets it apart from the
  // all-zero digest of a failure.
  EXPECT_EQ(MD5DigestToHex(md), "D41D8CD98F00B204E9800998ECF8427E");

  // What cannot be opened answers false, with a zero digest, and raises nothing.
  for (const std::string& name : {dir.File("missing.bin"), dir.Path(), std::string()}) {
    SCOPED_TRACE(name);
    // Filled again in each round, or the zeros of the previous name would pass for this one's.
    md.fill(0x55);
    sd.fill(0x55);
    EXPECT_FALSE(MD5OfFile(name, md));
    EXPECT_FALSE(SHA1OfFile(name, sd));
    EXPECT_EQ(MD5DigestToHex(md), std::string(32, '0'));
    EXPECT_EQ(SHA1DigestToHex(sd), std::string(40, '0'));
  }
}

}  // namespace
}  // namespace ytk
