// tar reader over GNU, pax and ustar archives made by GNU tar, and crafted headers.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/GeneratedFixtures.h"
#include "archive/TarReader.h"
#include "core/text/qText.h"

namespace ytk::archive {
namespace {

const std::string kLongPath = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(40, 'f') + ".txt";

// One 512-byte header with a valid checksum.
std::string Header(const std::string& name, char type, const std::string& sizeField) {
  std::string h(512, '\0');
  h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
  h.replace(100, 7, "0000644");
  h.replace(124, sizeField.size(), sizeField);
  h[156] = type;
  h.replace(257, 6, std::string("ustar\0", 6));
  h.replace(263, 2, "00");
  h.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06o", sum);
  h.replace(148, 7, std::string(buf, 6) + '\0');
  return h;
}

std::string Data(const std::string& body) {
  std::string d = body;
  d.resize((body.size() + 511) / 512 * 512, '\0');
  return d;
}

std::string Octal(uint64_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%011llo", static_cast<unsigned long long>(n));
  return buf;
}

TEST(TarReader, LongNamesInEveryFormat) {
  for (const char* name : {"tar_gnu.tar", "tar_pax.tar", "tar_ustar.tar"}) {
    SCOPED_TRACE(name);
    std::string tar = ytktest::ReadGeneratedFixture(name);
    ASSERT_FALSE(tar.empty());
    EXPECT_EQ(ProbeTar(tar), Probe::kYes);
    TarReader r;
    ASSERT_EQ(r.Open(tar), Status::kOk);
    ASSERT_EQ(r.Count(), 2u);  // the two folders are not listed
    EXPECT_EQ(r.Entry(0).name, "short.txt");
    EXPECT_EQ(r.Entry(1).name, kLongPath);
    StringSink a, b;
    EXPECT_EQ(r.Extract(0, a, 1 << 20), Status::kOk);
    EXPECT_EQ(r.Extract(1, b, 1 << 20), Status::kOk);
    EXPECT_EQ(a.bytes, ytktest::FixturePayload("short", 700));
    EXPECT_EQ(b.bytes, ytktest::FixturePayload("long", 1500));
  }
}

TEST(TarReader, CraftedHeaders) {
  std::string body = "payload bytes";
  std::string base256(12, '\0');
  base256[0] = '\x80';
  base256[11] = static_cast<char>(body.size());
  std::string pax = "21 path=pax/name.exe\n";
  std::string tar = Header("dup.txt", '0', Octal(body.size())) + Data(body) +
                    Header("dup.txt", '0', Octal(4)) + Data("abcd") +
                    Header("link", '2', Octal(0)) + Header("dir/", '5', Octal(0)) +
                    Header("big.bin", '0', base256) + Data(body) +
                    Header("././@PaxHeader", 'x', Octal(pax.size())) + Data(pax) +
                    Header("short", '0', Octal(1)) + Data("Z") + std::string(1024, '\0') +
                    Header("after-end", '0', Octal(1)) + Data("Q");
  TarReader r;
  ASSERT_EQ(r.Open(tar), Status::kOk);
  ASSERT_EQ(r.Count(), 4u);
  EXPECT_EQ(r.Entry(0).name, "dup.txt");
  EXPECT_EQ(r.Entry(1).name, "dup.txt");
  EXPECT_EQ(r.Entry(2).name, "big.bin");
  EXPECT_EQ(r.Entry(2).size, body.size());
  EXPECT_EQ(r.Entry(3).name, "pax/name.exe");
  StringSink first, second;
  EXPECT_EQ(r.Extract(0, first, 100), Status::kOk);
  EXPECT_EQ(r.Extract(1, second, 100), Status::kOk);
  EXPECT_EQ(first.bytes, body);  // by index: the second same-named entry keeps its own bytes
  EXPECT_EQ(second.bytes, "abcd");
  StringSink capped;
  uint64_t written = 0;
  EXPECT_EQ(r.Extract(0, capped, 5, &written), Status::kLimit);
  EXPECT_EQ(capped.bytes, body.substr(0, 5));
  EXPECT_EQ(written, 5u);
}

TEST(TarReader, DamageKeepsWhatWasRead) {
  std::string one = Header("one.txt", '0', Octal(3)) + Data("one");
  std::string bad = Header("two.txt", '0', Octal(3));
  bad[0] = 'X';  // checksum no longer matches
  TarReader r;
  EXPECT_EQ(r.Open(one + bad + Data("two")), Status::kCorrupt);
  EXPECT_EQ(r.Count(), 1u);
  EXPECT_EQ(r.Open(bad), Status::kNotFormat);
  EXPECT_EQ(r.Count(), 0u);

  // Data cut short: listed, but extraction fails.
  std::string cut = Header("cut.bin", '0', Octal(5000)) + std::string(100, 'c');
  ASSERT_EQ(r.Open(cut), Status::kOk);
  ASSERT_EQ(r.Count(), 1u);
  StringSink out;
  EXPECT_EQ(r.Extract(0, out, 1 << 20), Status::kTruncated);

  // A size field of letters, a negative base-256 size, a long name far past its bound.
  std::string letters = Header("x", '0', "zzzzzzzzzzz");
  EXPECT_EQ(r.Open(letters), Status::kCorrupt);
  std::string neg(12, '\xFF');
  EXPECT_EQ(r.Open(Header("x", '0', neg)), Status::kCorrupt);
  EXPECT_EQ(r.Open(Header("././@LongLink", 'L', Octal(1 << 20))), Status::kCorrupt);
  EXPECT_EQ(r.Open(std::string(100, 'n')), Status::kOk);  // shorter than one block: nothing
  EXPECT_EQ(r.Count(), 0u);
}

TEST(TarReader, SparseEntriesAreListedButNotExtracted) {
  std::string tar = Header("sparse", 'S', Octal(3)) + Data("abc");
  TarReader r;
  ASSERT_EQ(r.Open(tar), Status::kOk);
  ASSERT_EQ(r.Count(), 1u);
  StringSink out;
  EXPECT_EQ(r.Extract(0, out, 100), Status::kUnsupported);
}

// Names enter as name texts: UTF-8 when they are well-formed UTF-8, else the ANSI page's bytes;
// a stored '<' is a character of the name, never the start of a form.
TEST(TarReader, ItemNamesAreDecodedAsNameTexts) {
  struct Row {
    const char* name;
    std::string stored;
    std::string expected;
  };
  const Row rows[] = {
      {"a form stays eight characters", "<U+005C>..<U+005C>..<U+005C>x.bat",
       "<U+003C>U+005C>..<U+003C>U+005C>..<U+003C>U+005C>x.bat"},
      {"UTF-8 Cyrillic in the ANSI page", "\xD0\x94.exe", ToAnsi("\xD0\x94.exe")},
      {"UTF-8 the page lacks as its form", "\xE6\x97\xA5.exe", "<U+65E5>.exe"},
      {"bytes that are no UTF-8 are the page's", ToAnsi("\xD0\x94.exe"), ToAnsi("\xD0\x94.exe")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string tar = Header(r.stored, '0', Octal(4)) + Data("data") + std::string(1024, '\0');
    TarReader reader;
    ASSERT_EQ(reader.Open(tar), Status::kOk);
    ASSERT_EQ(reader.Count(), 1u);
    EXPECT_EQ(reader.Entry(0).name, r.expected);
  }
  // A pax path is UTF-8 by definition.
  const std::string record = " path=<U+005C>x.bat\n";
  const std::string pax = std::to_string(record.size() + 2) + record;
  const std::string tar = Header("PaxHeader", 'x', Octal(pax.size())) + Data(pax) + Header("x.bat", '0', Octal(4)) +
                          Data("data") + std::string(1024, '\0');
  TarReader reader;
  ASSERT_EQ(reader.Open(tar), Status::kOk);
  ASSERT_EQ(reader.Count(), 1u);
  EXPECT_EQ(reader.Entry(0).name, "<U+003C>U+005C>x.bat");
}

}  // namespace
}  // namespace ytk::archive
