// Report text helpers: XML and HTML escaping (with the Base64 mode), URL encoding, the small texts
// and the cure-script links under report rows.
#include "core/report/qReportHelpers.h"

#include <gtest/gtest.h>

#include <string>

#include "MarkingDictionary.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"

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
      // XML 1.0 allows no other character below a blank, not even as a reference: each is the
      // text of its form, which the name codec reads back (a blank would name another value).
      {"NUL as the text of its form", std::string("YtkUpd\0", 7), "YtkUpd&lt;U+0000&gt;"},
      {"controls as the texts of their forms",
       "a\x01\x08\x0B\x0C\x0E\x1F"
       "b",
       "a&lt;U+0001&gt;&lt;U+0008&gt;&lt;U+000B&gt;&lt;U+000C&gt;&lt;U+000E&gt;&lt;U+001F&gt;b"},
      // An attribute reader turns TAB, CR and LF into blanks: references keep them.
      {"tab, line breaks and DEL as references", "a\tb\r\nc\x7F", "a&#x09;b&#x0D;&#x0A;c&#x7F;"},
      {"8-bit text stays", ToAnsi("Файл.exe"), ToAnsi("Файл.exe")},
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

class HTMLFileActionLinksTest : public ::testing::Test {
 protected:
  HTMLFileActionLinksTest() { HtmlLinksEnabled = true; }
  ~HTMLFileActionLinksTest() override {
    HtmlLinksEnabled = false;
    ThreadCtx().Translate = nullptr;
  }
};

TEST_F(HTMLFileActionLinksTest, LinksOfAPath) {
  // The name as it is, blanks at its ends included: " C:\\a\\b.exe " is not "C:\\a\\b.exe".
  EXPECT_EQ(HTMLFileActionLinks(" C:\\a\\b.exe ", nullptr, "32"),
            "<br><font size=-2>$YTK0988: <a href='Javascript:add_scr_k(\" C:\\\\a\\\\b.exe \")'>$YTK0018</a>,  "
            "<a href='Javascript:add_scr_d(\" C:\\\\a\\\\b.exe \",\"32\")'>$YTK7704</a>,  "
            "<a href='Javascript:add_scr_db(\" C:\\\\a\\\\b.exe \")'>$YTK1094</a>");
  const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
  std::string t = HTMLFileActionLinks("C:\\a\\b.exe", &process, "64");
  EXPECT_TRUE(
      t.ends_with(",  <a href='Javascript:add_scr_t(\"C:\\\\a\\\\b.exe\",\"876\",\"2026-12-17 "
                  "22:08:27.1234567\")'>$YTK1599</a>"))
      << t;
  EXPECT_NE(t.find("add_scr_d(\"C:\\\\a\\\\b.exe\",\"64\")"), std::string::npos);
  size_t links = 0;
  for (size_t p = t.find("<a "); p != std::string::npos; p = t.find("<a ", p + 1)) ++links;
  EXPECT_EQ(links, 4u);
}

TEST_F(HTMLFileActionLinksTest, NothingToLink) {
  const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
  EXPECT_EQ(HTMLFileActionLinks("", &process, "32"), "");
  // A process whose start time could not be read, or no id, is offered no terminate line: the
  // id alone may name another process by the time the line runs.
  for (const TProcessIdentity& unknown : {TProcessIdentity{876, ""}, TProcessIdentity{0, process.Started}})
    EXPECT_EQ(HTMLFileActionLinks("C:\\a.exe", &unknown, "32"), HTMLFileActionLinks("C:\\a.exe", nullptr, "32"));
  HtmlLinksEnabled = false;
  EXPECT_EQ(HTMLFileActionLinks("C:\\a.exe", &process, "32"), "");
}

// Windows keeps "YtkUpd" and "YtkUpd " apart and runs either: a link names its name whole, blanks
// at either end included, and a name of blanks or quotes is linked like any other.
TEST(ScriptLinkArg, KeepsBlanksAtEitherEndAndLinksEveryName) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"trailing blank", "YtkUpd ", "YtkUpd "},
      {"leading blank", " YtkUpd", " YtkUpd"},
      {"blanks only", "  ", "  "},
      {"tab at the end", "a\t", "a\\x27\\x239\\x27"},
      {"quotes and blanks", " '\"' \" ", " \\x27\\x27\\x22\\x27\\x27 \\x22 "},
      {"NUL inside", std::string("YtkUpd\0", 7), "YtkUpd\\x27\\x230\\x27"},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ScriptLinkArg(r.in), r.out);
  }
}

TEST_F(HTMLFileActionLinksTest, NamesCannotLeaveTheirStrings) {
  struct Row {
    const char* name;
    const char* file;
    const char* arg;  // the script argument as written in the page
  } rows[] = {
      // Quotes are kept: doubled for the script literal, then JavaScript escapes, so the
      // attribute holds no quote and no entity at all.
      {"single quote", "C:\\It's\\a.exe", "C:\\\\It\\x27\\x27s\\\\a.exe"},
      {"double quote", "C:\\x\".exe", "C:\\\\x\\x22.exe"},
      // An entity would be decoded before the script runs and close the string.
      {"entity", "C:\\a&quot;);alert(1);//.exe", "C:\\\\a\\x26quot;);alert(1);//.exe"},
      {"markup", "C:\\<script>.exe", "C:\\\\\\x3Cscript\\x3E.exe"},
      // The browser percent-decodes the link before it runs it.
      {"percent", "C:\\x%22.exe", "C:\\\\x\\x2522.exe"},
      // A key in a name must survive the page's translation.
      {"key", "C:\\$YTK0018.exe", "C:\\\\\\x24YTK0018.exe"},
      // A literal cannot hold a control character: it stands as #9 between two literals.
      {"control", "C:\\a\tb.exe", "C:\\\\a\\x27\\x239\\x27b.exe"},
      // A lone backslash is doubled too, so it cannot escape the closing quote.
      {"backslash only", "\\", "\\\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string t = HTMLFileActionLinks(r.file, nullptr, "32");
    EXPECT_NE(t.find(std::string("add_scr_k(\"") + r.arg + "\")'>"), std::string::npos) << t;
  }
}

TEST_F(HTMLFileActionLinksTest, WholeTextTranslated) {
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
  std::string t = HTMLFileActionLinks("C:\\a.exe", &process, "32");
  EXPECT_EQ(t.find("$YTK"), std::string::npos) << t;
  EXPECT_TRUE(t.starts_with("<br><font size=-2>[0988]: ")) << t;
  EXPECT_NE(t.find(">[1599]</a>"), std::string::npos) << t;
}

TEST_F(HTMLFileActionLinksTest, NamesAreNotTranslated) {
  // A name that holds a message key is machine text: the markup around it is translated, the
  // name reaches every link as it is.
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  const TProcessIdentity process{876, "2026-12-17 22:08:27.1234567"};
  std::string t = HTMLFileActionLinks("C:\\$YTK0018.dll", &process, "32");
  EXPECT_EQ(t,
            "<br><font size=-2>[0988]: <a href='Javascript:add_scr_k(\"C:\\\\\\x24YTK0018.dll\")'>[0018]</a>,  "
            "<a href='Javascript:add_scr_d(\"C:\\\\\\x24YTK0018.dll\",\"32\")'>[7704]</a>,  "
            "<a href='Javascript:add_scr_db(\"C:\\\\\\x24YTK0018.dll\")'>[1094]</a>,  "
            "<a href='Javascript:add_scr_t(\"C:\\\\\\x24YTK0018.dll\",\"876\",\"2026-12-17 "
            "22:08:27.1234567\")'>[1599]</a>");
}

// On a double-byte page the second byte of a character may be a backslash, "|", "`", "[" or
// "]" of its own: read byte by byte, the link doubled a backslash that was half a character and
// the browser read an escape the name never held. Each character beyond ASCII is one escape.
TEST(JsLinkString, WritesCharactersOfThePageAsUnicodeEscapes) {
  struct Row {
    uint32_t page;
    std::string bytes, js;
  } rows[] = {
      {932, "\x95\x5C", "\\u8868"},
      {932, "\x95\x7C", "\\u6016"},
      {932, "\x95\x60", "\\u63CF"},
      {932, "\x95\x5B", "\\u7968"},
      {932, "\x95\x5D", "\\u8A55"},
      {932, "\x83\x5C\\x", "\\u30BD\\\\x"},
      {932, "\x95\x5Cn", "\\u8868n"},
      {932, "ytkcheck\x95\x5Cu0027);ExecuteFile('cmd');//", "ytkcheck\\u8868u0027);ExecuteFile(\\x27cmd\\x27);//"},
      {936, "\x95\x5C", "\\u661E"},
      {936, "\x81\x7C", "\\u4E85"},
      {936, "\x83\x60", "\\u50E0"},
      {936, "\x81\x5B", "\\u4E55"},
      {936, "\x81\x5D", "\\u4E5A"},
      {950, "\xA5\x5C", "\\u529F"},
      {950, "\xA5\x7C", "\\u56DB"},
      {950, "\xA5\x60", "\\u531D"},
      {950, "\xA5\x5B", "\\u52A0"},
      {950, "\xA5\x5D", "\\u5305"},
      {1251, "\xC6\xB8 \\", "\\u0416\\u0451 \\\\"},
      // The UTF-8 page the same way; a character beyond the BMP as its two halves.
      {65001, "\xD0\x96\xF0\x9F\x98\x80", "\\u0416\\uD83D\\uDE00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.page) + " " + r.js);
    const std::string js = JsLinkString(r.bytes, r.page);
    EXPECT_EQ(js, r.js);
    for (char c : js) EXPECT_LT(static_cast<uint8_t>(c), 0x80) << js;
  }
}

TEST(HtmlEscape, MarkupCharacters) {
  EXPECT_EQ(HtmlEscape("a<b>&\"c'd$YTK0018"), "a&lt;b&gt;&amp;&quot;c&#39;d&#36;YTK0018");
  EXPECT_EQ(HtmlEscape(""), "");
}

// A Run value "YtkUpd" + NUL beside the genuine "YtkUpd": the page shows the NUL, as the text of
// its form, never as a raw byte a browser drops; the form read back by the codec is the name.
TEST(HtmlEscape, ControlCharactersOfANameShowAsTheirForms) {
  using namespace std::string_literals;
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"NUL at the end", "YtkUpd\0"s, "YtkUpd&lt;U+0000&gt;"},
      {"NUL in front", "\0hidden"s, "&lt;U+0000&gt;hidden"},
      {"escape and unit separator", "a\x1B\x1F", "a&lt;U+001B&gt;&lt;U+001F&gt;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(HtmlEscape(r.in), r.out);
    EXPECT_EQ(XmlEscapeText(r.in), r.out);
  }
  // A Run value "tab" + TAB + "x" beside "tab x": the page shows the TAB, and an XML reader gets
  // it back from the attribute, where a raw TAB reads as a blank.
  const struct {
    const char* name;
    std::string in, html, xml;
  } layout[] = {
      {"tab", "tab\tx", "tab&lt;U+0009&gt;x", "tab&#x09;x"},
      {"line breaks", "a\r\nb\nc", "a&lt;U+000D&gt;&lt;U+000A&gt;b&lt;U+000A&gt;c", "a&#x0D;&#x0A;b&#x0A;c"},
      {"DEL", "x\x7F", "x&lt;U+007F&gt;", "x&#x7F;"},
  };
  for (const auto& r : layout) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(HtmlEscape(r.in), r.html);
    EXPECT_EQ(XmlEscape(r.in), r.xml);
  }
  // A text whose layout is its content keeps it; DEL still shows.
  EXPECT_EQ(HtmlEscapeLayout("127.0.0.1\tlocalhost\r\n<a>\x7F"), "127.0.0.1\tlocalhost\r\n&lt;a&gt;&lt;U+007F&gt;");
  EXPECT_EQ(NameToUtf16("YtkUpd<U+0000>"), u"YtkUpd\0"s);
}

// A name text holds "<U+XXXX>" for each character the ANSI page lacks; HTML and XML show the
// character itself by reference. Forms of code points no page shows as themselves stay text.
TEST(HtmlEscape, NameFormsBecomeReferencesOfTheirCharacters) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"a letter the page lacks", "setup<U+0101>.com", "setup&#x0101;.com"},
      {"two in a row", "C:\\<U+65E5><U+672C>\\", "C:\\&#x65E5;&#x672C;\\"},
      {"five digits, beyond the BMP", "<U+1F600>", "&#x1F600;"},
      {"six digits", "<U+01F600>|<U+10FFFD>", "&#x1F600;|&#x10FFFD;"},
      {"lower-case digits, as the codec reads them", "<U+00e9>", "&#x00E9;"},
      {"'<' itself, which the codec writes as a form", "a<U+003C>b", "a&#x003C;b"},
      {"'$' never starts a key", "<U+0024>YTK0018", "&#x0024;YTK0018"},
      {"after a lone '<'", "<<U+0101>", "&lt;&#x0101;"},
      // The reference would be invalid (a lone surrogate), forbidden in XML (controls, U+FFFE)
      // or read as a Windows-1252 letter (C1 controls): the form stays as the codec wrote it.
      {"high surrogate", "a<U+D800>b", "a&lt;U+D800&gt;b"},
      {"low surrogate", "<U+DFFF>", "&lt;U+DFFF&gt;"},
      {"control", "<U+0001><U+000A>", "&lt;U+0001&gt;&lt;U+000A&gt;"},
      {"C1 control", "<U+0080><U+009F><U+007F>", "&lt;U+0080&gt;&lt;U+009F&gt;&lt;U+007F&gt;"},
      {"noncharacters", "<U+FFFE><U+FFFF><U+FDD0><U+10FFFF>",
       "&lt;U+FFFE&gt;&lt;U+FFFF&gt;&lt;U+FDD0&gt;&lt;U+10FFFF&gt;"},
      // Not forms at all: plain escapes.
      {"three digits", "<U+123>", "&lt;U+123&gt;"},
      {"seven digits", "<U+1234567>", "&lt;U+1234567&gt;"},
      {"above 10FFFF", "<U+110000>", "&lt;U+110000&gt;"},
      {"not hex", "<U+12G4>", "&lt;U+12G4&gt;"},
      {"lower-case u", "<u+0101>", "&lt;u+0101&gt;"},
      {"unclosed", "x<U+0101", "x&lt;U+0101"},
      {"cut at the end", "<U+", "&lt;U+"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(HtmlEscape(r.in), r.out);
    EXPECT_EQ(XmlEscapeText(r.in), r.out);
  }
  // The page's own markup keeps its '<'; only the forms change.
  EXPECT_EQ(NameFormsAsReferences("<b><U+041E>&amp;<U+D800></b>"), "<b>&#x041E;&amp;&lt;U+D800&gt;</b>");
  EXPECT_EQ(NameFormsAsReferences("<U+123> <TD>"), "<U+123> <TD>");
  XMLBase64Mode = true;
  EXPECT_EQ(XmlEscape("<U+0101>"), "PFUrMDEwMT4=") << "Base64 keeps the name text's bytes";
  XMLBase64Mode = false;
}

// Bidi controls and zero-width characters change how a name reads and show nothing themselves:
// the page shows each as its visible form, as the log does, never as the character.
TEST(HtmlEscape, FormatCharactersStayVisibleForms) {
  const char* const kForms[] = {"200B", "200C", "200D", "200E", "200F", "202A", "202B", "202C", "202D",
                                "202E", "2060", "061C", "2066", "2067", "2068", "2069", "FEFF"};
  for (const char* hex : kForms) {
    SCOPED_TRACE(hex);
    const std::string in = std::string("invoice<U+") + hex + ">txt.exe";
    const std::string out = std::string("invoice&lt;U+") + hex + "&gt;txt.exe";
    EXPECT_EQ(HtmlEscape(in), out);
    EXPECT_EQ(XmlEscapeText(in), out);
    EXPECT_EQ(NameFormsAsReferences(in), out);
  }
  // Their neighbours are ordinary characters.
  EXPECT_EQ(HtmlEscape("<U+200A><U+2010><U+2061><U+FEFE>"), "&#x200A;&#x2010;&#x2061;&#xFEFE;");
}

// A cure line names the file as the cure functions resolve it, "<U+XXXX>" and all: the link
// passes the name text itself, not the character.
TEST(JsLinkString, KeepsTheNameTextsForms) {
  EXPECT_EQ(ScriptLinkArg("C:\\setup<U+0101>.com"), "C:\\\\setup\\x3CU+0101\\x3E.com");
  EXPECT_EQ(JsLinkString("<U+D800>"), "\\x3CU+D800\\x3E");
}

// While a report page is built under a language of another code page, key texts come as name
// texts of the ANSI page; the log, windows and a page of the same page get them as they are.
TEST(ReportTexts, KeyTextsOfAnotherPageComeAsNameTexts) {
  if (AnsiCodePage() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  const uint8_t savedCharset = Charset;
  const std::string cafe = "caf\xE9 <b>";  // Windows-1252: the language's page below
  {
    Charset = 204;  // the system's own page
    TReportTexts same;
    EXPECT_FALSE(same.Converting());
    EXPECT_EQ(KeyTextForThread(cafe), cafe);
    std::vector<std::string> lines = {"<U+0101>"};
    same.Finish(lines);
    EXPECT_EQ(lines[0], "<U+0101>") << "a page of the same page stays byte for byte";
  }
  for (uint8_t charset : {uint8_t{1}, uint8_t{2}}) {
    Charset = charset;  // the default and the symbol sets name no page
    TReportTexts none;
    EXPECT_FALSE(none.Converting());
  }
  Charset = 0;
  {
    TReportTexts other;
    EXPECT_TRUE(other.Converting());
    EXPECT_EQ(KeyTextForThread(cafe), "caf<U+00E9> <b>");
    EXPECT_EQ(KeyTextForThread("\x80"), "\x88") << "the euro sign is in both pages";
    {
      TKeyTextsAsWritten plain;
      EXPECT_EQ(KeyTextForThread(cafe), cafe);
    }
    EXPECT_EQ(KeyTextForThread(cafe), "caf<U+00E9> <b>");
    std::vector<std::string> lines = {"<H1>caf<U+00E9></H1>", "plain"};
    other.Finish(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"<H1>caf&#x00E9;</H1>", "plain"}));
    other.End();
    EXPECT_EQ(KeyTextForThread(cafe), cafe);
  }
  EXPECT_EQ(KeyTextForThread(cafe), cafe);
  Charset = savedCharset;
}

TEST(ReportTexts, TheLogTakesKeyTextsAsWritten) {
  if (AnsiCodePage() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  const uint8_t savedCharset = Charset;
  InitLogSystem();
  std::vector<std::string> seen;
  ThreadCtx().Logger->SetOnLog([&seen](const std::string&, int32_t) { seen.push_back(KeyTextForThread("\xE9")); });
  Charset = 0;
  {
    TReportTexts other;
    AddToLog("line", 1);
    seen.push_back(KeyTextForThread("\xE9"));
  }
  Charset = savedCharset;
  InitLogSystem();
  EXPECT_EQ(seen, (std::vector<std::string>{"\xE9", "<U+00E9>"}));
}


}  // namespace
}  // namespace ytk
