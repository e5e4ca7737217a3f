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
      {"begin-base64 up to its ==== line", "begin-base64 644 x\r\nQ2F0\r\nZG9n\r\n====\r\nQ2F0\r\n", "Catdog"},
      {"begin-base64 with padding, LF", "begin-base64 644 x\nQ2E=\n====\n", "Ca"},
      {"begin-base64 without its end line", "begin-base64 644 x\nQ2F0Q2E", "CatCa"},
      {"==== ends only as a line of its own", "begin-base64 644 x\nQ2F0====\nZG9n\n====\nQ2F0\n", "Catdog"},
      {"another word after begin- is the classic form", "begin-x 644 x\r\n#0V%T\r\nend\r\n", "Cat"},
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
      d.Finish(out);
      EXPECT_EQ(out, r.want);
    }
  }
}

TEST(UUDecode, HeadsOfBothFormsAndWhatIsNoHead) {
  using Form = TUUHead::Form;
  struct Row {
    const char* name;
    std::string text;
    Form form;
    std::string mode, name_;
  };
  const Row rows[] = {
      {"classic", "begin 644 x.com\r\n#0V%T\r\n", Form::kClassic, "644", "x.com"},
      {"base64", "begin-base64 755 dir/run me.exe\n", Form::kBase64, "755", "dir/run me.exe"},
      {"four digits, no line end", "begin 0644 a", Form::kClassic, "0644", "a"},
      {"an empty name", "begin 644 \r\n", Form::kClassic, "644", ""},
      {"no mode", "begin x.com\r\n", Form::kNone, "", ""},
      {"a mode that is not octal", "begin 648 x\r\n", Form::kNone, "", ""},
      {"five digits", "begin 10644 x\r\n", Form::kNone, "", ""},
      {"no blank after the mode", "begin 644\r\n", Form::kNone, "", ""},
      {"a word beginning so", "beginning 644 x\r\n", Form::kNone, "", ""},
      {"another form", "begin-base32 644 x\r\n", Form::kNone, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TUUHead h = ReadUUHead(r.text);
    EXPECT_EQ(h.form, r.form);
    EXPECT_EQ(h.mode, r.mode);
    EXPECT_EQ(h.name, r.name_);
  }
}

TEST(UUDecode, EncodedByPythonInBothLineEnds) {
  std::string want = ytktest::ReadGeneratedFixture("uu_body.bin");
  ASSERT_EQ(want.size(), 500u);
  EXPECT_EQ(UUDecode(ytktest::ReadGeneratedFixture("uu_crlf.uue")), want);
  EXPECT_EQ(UUDecode(ytktest::ReadGeneratedFixture("uu_lf.uue")), want);
  EXPECT_EQ(UUDecode(ytktest::ReadGeneratedFixture("uu_base64.uue")),
            ytktest::ReadGeneratedFixture("uu_base64_body.bin"));
}

}  // namespace
}  // namespace ytk
