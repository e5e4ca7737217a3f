// UU decoding: length characters, groups, line ends, the "end" line.
#include <gtest/gtest.h>

#include "archive/GeneratedFixtures.h"
#include "engine/unpack/QUUE.h"

namespace ytk {
namespace {

TEST(UUDecode, Table) {
  struct Row { const char* name; std::string text, want; };
  const Row rows[] = {
      {"no begin", "nothing here\r\n#0V%T\r\n", ""},
      {"length # gives exactly 3 bytes", "begin 644 x\r\n#0V%T\r\n`\r\nend\r\n", "Cat"},
      {"length cuts the last group", "begin 644 x\r\n\"0V%T\r\nend\r\n", "Ca"},
      {"backtick groups are zero", "begin 644 x\r\n#````\r\nend\r\n", std::string(3, '\0')},
      {"end line stops decoding", "begin 644 x\r\n#0V%T\r\nend\r\n#0V%T\r\n", "Cat"},
      {"capital End also stops", "begin 644 x\r\n#0V%T\r\nEnd\r\n#0V%T\r\n", "Cat"},
      {"LF line ends read like CR LF", "begin 644 x\n#0V%T\n#0V%T\nend\n", "CatCat"},
      {"lone CR line ends", "begin 644 x\r#0V%T\rend\r", "Cat"},
      {"group cut by end of text", "begin 644 x\r\n&0V%T0V", "Cat"},
      {"empty line skipped", "begin 644 x\r\n\r\n#0V%T\r\nend\r\n", "Cat"},
      {"text before begin ignored", "junk\r\n#0V%T\r\nbegin 644 y\r\n#9&]G\r\nend\r\n", "dog"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(UUDecode(r.text), r.want);
    // The same text fed in pieces of every small length: "begin", CR LF, "end" and the groups
    // split across them.
    for (size_t piece = 1; piece <= 4; ++piece) {
      SCOPED_TRACE(piece);
      TUUDecoder d;
      std::string out;
      for (size_t at = 0; at < r.text.size(); at += piece) d.Feed(std::string_view(r.text).substr(at, piece), out);
      EXPECT_EQ(out, r.want);
    }
  }
}

TEST(UUDecode, EncodedByPythonInBothLineEnds) {
  std::string want = ytktest::ReadGeneratedFixture("uu_body.bin");
  ASSERT_EQ(want.size(), 500u);
  EXPECT_EQ(UUDecode(ytktest::ReadGeneratedFixture("uu_crlf.uue")), want);
  EXPECT_EQ(UUDecode(ytktest::ReadGeneratedFixture("uu_lf.uue")), want);
}

}  // namespace
}  // namespace ytk
