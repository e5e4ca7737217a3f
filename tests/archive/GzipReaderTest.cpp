// gzip reader over files made by gzip: members, names, caps, checks.
#include <gtest/gtest.h>

#include "archive/Deflate.h"
#include "archive/GeneratedFixtures.h"
#include "archive/GzipReader.h"

namespace ytk::archive {
namespace {

// A member built by hand, to reach the header fields gzip itself never writes.
std::string Member(const std::string& body, uint8_t flags, const std::string& name = "") {
  std::string packed;
  EXPECT_EQ(DeflateRaw(body, &packed), Status::kOk);
  // The ten fixed bytes of a gzip header: two magic bytes, method 8 for deflate, the flags, four
  // bytes of time, the extra flags and the system. The optional fields must follow in the order
  // extra, name, comment, header check.
  std::string m = {'\x1F', '\x8B', 8, static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
  // A two-byte little-endian length of 4 and its data. The count of 6 is needed because the
  // literal holds a zero byte that would otherwise end it.
  if (flags & 0x04) m += std::string("\x04\x00" "abcd", 6);
  if (flags & 0x08) m += name + '\0';
  if (flags & 0x10) m += std::string("a comment") + '\0';
  if (flags & 0x02) m += "\x12\x34";
  m += packed;
  // The check value comes first, then the size modulo 2^32, so they start 8 and 4 bytes from the
  // member's end.
  PutU32(m, Crc32(body));
  PutU32(m, static_cast<uint32_t>(body.size()));
  return m;
}

TEST(GzipReader, TwoMembersWithTheirNames) {
  std::string gz = ytktest::ReadGeneratedFixture("gzip_two_members.gz");
  ASSERT_FALSE(gz.empty());
  GzipReader r(gz);
  GzipMember m;
  std::vector<std::string> names;
  while (r.Next(&m) == Status::kOk) {
    StringSink out;
    GzipResult res;
    EXPECT_EQ(r.Extract(out, 1 << 20, &res), Status::kOk);
    // The member's name is the tag of its payload, so a wrong name gives the wrong bytes too.
    EXPECT_EQ(out.bytes, ytktest::FixturePayload(m.name, 4000));
    EXPECT_EQ(res.size, 4000u);
    // Ten header bytes and eight trailer bytes make 18, so compSize must count more than the bare
    // framing.
    EXPECT_GT(res.compSize, 18u);
    names.push_back(m.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.txt", "beta.txt"}));
}

TEST(GzipReader, NamelessTarGzIsOneMember) {
  std::string gz = ytktest::ReadGeneratedFixture("tar_gnu.tar.gz");
  std::string tar = ytktest::ReadGeneratedFixture("tar_gnu.tar");
  GzipReader r(gz);
  GzipMember m;
  ASSERT_EQ(r.Next(&m), Status::kOk);
  EXPECT_EQ(m.name, "");
  StringSink out;
  GzipResult res;
  EXPECT_EQ(r.Extract(out, 1 << 30, &res), Status::kOk);
  EXPECT_EQ(out.bytes, tar);
  EXPECT_EQ(res.compSize, gz.size());
  EXPECT_EQ(r.Next(&m), Status::kNotFormat);
}

TEST(GzipReader, HeaderFieldsPaddingAndChecks) {
  // 0x1E sets the extra, name, comment and header check bits together (0x04 + 0x08 + 0x10 + 0x02).
  std::string all = Member("first", 0x1E, "named.txt") + Member("second", 0x02) +
                    std::string(512, '\0');  // tape padding after the last member
  GzipReader r(all);
  GzipMember m;
  StringSink out;
  GzipResult res;
  ASSERT_EQ(r.Next(&m), Status::kOk);
  EXPECT_EQ(m.name, "named.txt");
  EXPECT_EQ(r.Extract(out, 100, &res), Status::kOk);
  ASSERT_EQ(r.Next(&m), Status::kOk);
  EXPECT_EQ(r.Extract(out, 100, &res), Status::kOk);
  EXPECT_EQ(out.bytes, "firstsecond");
  EXPECT_EQ(r.Next(&m), Status::kNotFormat);

  struct Row { const char* name; std::string data; Status next, extract; };
  std::string badCrc = Member("body", 0);
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badLen = Member("body", 0);
  badLen[badLen.size() - 4] ^= 1;
  std::string method = Member("body", 0);
  method[2] = 7;
  // After a failed Next, Extract is expected to give kCorrupt. The cut header keeps 12 bytes, the
  // ten fixed ones and "na", so the name has no end; the cut stream keeps four bytes after its
  // header.
  const Row rows[] = {
      {"crc", badCrc, Status::kOk, Status::kCrcMismatch},
      {"isize", badLen, Status::kOk, Status::kCrcMismatch},
      {"method", method, Status::kUnsupported, Status::kCorrupt},
      {"reserved flag", Member("body", 0x20), Status::kCorrupt, Status::kCorrupt},
      {"cut header", Member("body", 0x08, "name").substr(0, 12), Status::kTruncated, Status::kCorrupt},
      {"cut stream", Member(std::string(5000, 'q') + "x", 0).substr(0, 14), Status::kOk, Status::kTruncated},
      {"cut trailer", Member("body", 0).substr(0, 20), Status::kOk, Status::kTruncated},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GzipReader g(row.data);
    StringSink o;
    EXPECT_EQ(g.Next(&m), row.next);
    EXPECT_EQ(g.Extract(o, 1 << 20, &res), row.extract);
  }
}

TEST(GzipReader, CappedMemberDoesNotHideTheNextOne) {
  std::string all = Member(std::string(300000, 'B'), 0) + Member("tail", 0x08, "t.exe");
  GzipReader r(all);
  GzipMember m;
  StringSink out;
  GzipResult res;
  ASSERT_EQ(r.Next(&m), Status::kOk);
  EXPECT_EQ(r.Extract(out, 1000, &res), Status::kLimit);
  EXPECT_EQ(out.bytes.size(), 1000u);
  EXPECT_EQ(res.written, 1000u);
  // The size counts the whole member though 1000 bytes were written: a gzip header gives no packed
  // length, so the reader must decode to the end to find the next member.
  EXPECT_EQ(res.size, 300000u);
  ASSERT_EQ(r.Next(&m), Status::kOk);
  EXPECT_EQ(m.name, "t.exe");
  StringSink tail;
  EXPECT_EQ(r.Extract(tail, 100, &res), Status::kOk);
  EXPECT_EQ(tail.bytes, "tail");
}

TEST(GzipReader, NextWalksOverAMemberNotExtracted) {
  std::string all = Member("one", 0) + Member("two", 0);
  GzipReader r(all);
  GzipMember m;
  ASSERT_EQ(r.Next(&m), Status::kOk);
  // No Extract came between, so this call has to get past the first member itself.
  ASSERT_EQ(r.Next(&m), Status::kOk);
  StringSink out;
  GzipResult res;
  EXPECT_EQ(r.Extract(out, 10, &res), Status::kOk);
  EXPECT_EQ(out.bytes, "two");
}

}  // namespace
}  // namespace ytk::archive
