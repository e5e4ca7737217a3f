// Report text helpers: XML escaping (with the Base64 mode), URL encoding and the small texts.
#include "core/qReportHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/qText.h"

namespace ytk {
namespace {

TEST(XmlEscape, ReplacesMarkupAndForbiddenControlCharacters) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"ampersand and quote", "a&b\"c", "a&amp;b&quot;c"},
      {"already escaped is escaped again", "&lt;", "&amp;lt;"},
      {"all five", "<a href='x'>&</a>", "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;"},
      {"empty", "", ""},
      {"NUL becomes a blank", std::string("a\0b", 3), "a b"},
      // XML 1.0 allows no other character below a blank, not even as a reference.
      {"controls become blanks", "a\x01\x08\x0B\x0C\x0E\x1F" "b", "a      b"},
      {"tab and line breaks stay", "a\tb\r\nc", "a\tb\r\nc"},
      {"8-bit text stays", ToAnsi("Файл.exe") + "\x7F", ToAnsi("Файл.exe") + "\x7F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(XmlEscape(r.in), r.out);
  }
}

TEST(XmlEscape, WritesBase64InBase64Mode) {
  ASSERT_FALSE(XMLBase64Mode);  // off until the start-up parameters say otherwise
  XMLBase64Mode = true;
  EXPECT_EQ(XmlEscape("a&b"), "YSZi");
  EXPECT_EQ(XmlEscape(std::string("\x01<", 2)), "ATw=");
  EXPECT_EQ(XmlEscape(""), "");
  XMLBase64Mode = false;
  EXPECT_EQ(XmlEscape("a&b"), "a&amp;b");
}

TEST(UrlEncode, KeepsUnreservedBytesOnly) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"blank and tilde", "a b~", "a+b%7E"},
      {"empty", "", ""},
      {"unreserved", "AZaz09-._", "AZaz09-._"},
      {"reserved", "&=?/%+", "%26%3D%3F%2F%25%2B"},
      {"bytes", std::string("\0\x0A\xFF", 3), "%00%0A%FF"},
      {"cyrillic by its code-page bytes", ToAnsi("Ая"), "%C0%FF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(UrlEncode(r.in), r.out);
  }
}

TEST(ReportTexts, NbspLineBreaksAndBits) {
  struct Row {
    const char* in;
    const char* out;
  } cells[] = {{"", "&nbsp;"}, {"  \t", "&nbsp;"}, {"\r\n", "&nbsp;"}, {" x ", " x "}, {"0", "0"}};
  for (const Row& r : cells) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(EmptyToNbsp(r.in), r.out);
  }
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\rc\nd\n\r"), "abcd");
  EXPECT_EQ(RemoveLineBreaks("a b\t"), "a b\t");
  EXPECT_EQ(BoolToBitText(true), "1");
  EXPECT_EQ(BoolToBitText(false), "0");
}

}  // namespace
}  // namespace ytk
