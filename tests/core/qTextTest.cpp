// Case folding, code page conversion, the "contains" rule and number parsing.
#include "core/text/qText.h"

#include <gtest/gtest.h>

namespace ytk {
namespace {

TEST(AnsiText, ConvertsCyrillicToWindows1251AndBack) {
  EXPECT_EQ(ToAnsi("ДА"), "\xC4\xC0");
  EXPECT_EQ(ToAnsi("НЕТ"), "\xCD\xC5\xD2");
  EXPECT_EQ(ToAnsi("Ёё №"), "\xA8\xB8 \xB9");
  EXPECT_EQ(ToAnsi("plain"), "plain");
  // Characters outside the code page and broken sequences become '?', never vanish.
  EXPECT_EQ(ToAnsi("a\xE2\x82"), "a?");
  EXPECT_EQ(ToAnsi("中"), "?");
  EXPECT_EQ(AnsiToUtf8("\xC4\xC0 ok"), "ДА ok");
}

// Names from the machine keep every character: what the page carries is its bytes, the rest an
// escape that reads back to the very same UTF-16 (the stand-in page here is Windows-1251).
TEST(AnsiText, NamesKeepEveryCharacterAndReadBackExactly) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string text;
  } cases[] = {
      {"plain", u"setupa.com", "setupa.com"},
      {"Cyrillic in the page", u"\u0414\u0430.exe", "\xC4\xE0.exe"},
      {"best-fit twin is no twin", u"setup\u0101.com", "setup<U+0101>.com"},
      {"CJK folder", u"\u65E5\u672C\\x.com", "<U+65E5><U+672C>\\x.com"},
      {"division slash is no path separator", u"a\u2215b", "a<U+2215>b"},
      {"the escape's own opener", u"a<U+0041>", "a<U+003C>U+0041>"},
      {"pair outside the basic plane", u"\U0001F600", "<U+1F600>"},
      {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a<U+D800>b"},
      {"question mark stays itself", u"?.txt", "?.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameFromUtf16(c.utf16), c.text);
    EXPECT_EQ(NameToUtf16(c.text), c.utf16);
  }
  // What is no escape is read as it stands; digits of either case are accepted.
  struct Loose {
    const char* text;
    std::u16string utf16;
  } loose[] = {
      {"<U+41", u"<U+41"},          {"<U+0041", u"<U+0041"},       {"<U+110000>", u"<U+110000>"},
      {"<u+0041>", u"<u+0041>"},    {"<U+00e9>", u"\u00E9"},       {"<<U+0041>", u"<A"},
      {"<U+1234567>", u"<U+1234567>"},
  };
  for (const Loose& l : loose) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(NameToUtf16(l.text), l.utf16);
  }
}

// Registry data and other texts of the machine: a text the page carries keeps its plain bytes,
// '<' included, so "<none>" and "a<b" compare as they always did; only a text the page cannot carry
// whole, or one that would read as an escape, takes the name form.
TEST(AnsiText, OtherTextsOfTheMachineKeepTheirPlainFormWhereTheyCan) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string text;
  } cases[] = {
      {"plain with angle brackets", u"<none> a<b", "<none> a<b"},
      {"Cyrillic in the page", u"\u0414<", "\xC4<"},
      {"command naming a file the page lacks", u"\"C:\\setup\u0101.com\" /s", "\"C:\\setup<U+0101>.com\" /s"},
      {"lacking character beside a bracket", u"<\u0101", "<U+003C><U+0101>"},
      {"a text that reads as an escape", u"x<U+0041>", "x<U+003C>U+0041>"},
      {"empty", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextFromUtf16(c.utf16), c.text);
    EXPECT_EQ(NameToUtf16(c.text), c.utf16);
  }
  // A list keeps its NULs, each piece in its own form.
  const std::u16string list(u"a<b\0setup\u0101.com\0\0", 16);
  const std::string text("a<b\0setup<U+0101>.com\0\0", 23);
  EXPECT_EQ(TextListFromUtf16(list), text);
  EXPECT_EQ(TextListToUtf16(text), list);
}

TEST(AnsiText, StrictUtf8) {
  struct Row {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } rows[] = {
      {"ascii", "a/b", u"a/b"},
      {"two, three and four bytes", "\xD0\x94\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u0414\u20AC\U0001F600"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
      {"bad lead", "\xFF", u"\uFFFD"},
      {"cut short at the end", "a\xE2\x82", u"a\uFFFD"},
      {"cut short by a character", "\xE2\x82" "a", u"\uFFFDa"},
      {"empty", "", u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Utf8ToUtf16(r.utf8), r.utf16);
  }
  // The overlong form never becomes a path separator in a name.
  EXPECT_EQ(ToAnsi("..\xC0\xAF" "x"), "..??x");
}

TEST(AnsiText, Utf16ToUtf8) {
  struct Row {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } rows[] = {
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high", std::u16string(1, 0xD83D) + u"a", "\xEF\xBF\xBD" "a"},
      {"lone low", std::u16string(1, 0xDE00), "\xEF\xBF\xBD"},
      {"high at the end", u"a" + std::u16string(1, 0xD83D), "a\xEF\xBF\xBD"},
      {"cyrillic", u"\u0414\u0410", "\xD0\x94\xD0\x90"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Utf16ToUtf8(r.utf16), r.utf8);
  }
  // Round trip of every code point class through the one encoder and the one decoder.
  const std::u16string all = u"a\u00E9\u0414\u20AC\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

TEST(AnsiText, FoldsCaseOfLatinAndCyrillic) {
  struct Row {
    const char* name;
    std::string lower, upper;
  } rows[] = {
      {"ascii", "abcxyz", "ABCXYZ"},
      {"cyrillic", ToAnsi("привет"), ToAnsi("ПРИВЕТ")},
      {"yo", ToAnsi("ё"), ToAnsi("Ё")},
      {"ukrainian", ToAnsi("їєіґ"), ToAnsi("ЇЄІҐ")},
      {"digits stay", "09_-", "09_-"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(AnsiUpperCase(r.lower), r.upper);
    EXPECT_EQ(AnsiLowerCase(r.upper), r.lower);
    EXPECT_TRUE(SameText(r.lower, r.upper));
  }
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
}

// A "<U+XXXX>" form is the character it stands for, in every fold and search: Д and д are one
// name as Windows compares names, a form equals the page's byte of the same letter, and a
// search never matches inside a form or turns one into a live character.
TEST(AnsiText, FoldsAndSearchesFormsAsTheirCharacters) {
  struct Same {
    const char* name;
    std::string a, b;
    bool same;
  } same[] = {
      {"Cyrillic forms", "<U+0434>.exe", "<U+0414>.EXE", true},
      {"Latin forms the page lacks", "setup<U+0101>.com", "SETUP<U+0100>.COM", true},
      {"a form and the page's byte", "<U+0434>", ToAnsi("\xD0\x94"), true},
      {"a form and the other letter", "<U+0434>", "<U+0435>", false},
      {"Greek forms", "<U+03B1><U+03C9>", "<U+0391><U+03A9>", true},
      {"a form of an ASCII letter", "<U+0061>", "A", true},
      {"lower-case digits of a form", "<U+00e9>", "<U+00C9>", true},
      {"a form is not its text", "<U+0041>", "<u+0041>", false},
      {"not a form: plain bytes", "<U+12>", "<u+12>", true},
  };
  for (const Same& r : same) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SameText(r.a, r.b), r.same);
    EXPECT_EQ(CompareText(r.a, r.b) == 0, r.same);
    EXPECT_EQ(CompareText(r.b, r.a) == 0, r.same);
  }
  EXPECT_LT(CompareText("<U+0430>", "<U+0431>"), 0);
  EXPECT_GT(CompareText("<U+0411>", "<U+0430>"), 0);

  struct Pos {
    const char* name;
    std::string sub, s;
    size_t at;
  } pos[] = {
      {"the form found as its character", "<U+0414>", "a<U+0434>b", 1},
      {"the page's letter found as the form", ToAnsi("\xD0\xB4"), "a<U+0414>b", 1},
      {"never inside a form", "U+0434", "<U+0434>", std::string::npos},
      {"never the digits of a form", "0434", "x<U+0434>", std::string::npos},
      {"never half a form", "<U+04", "<U+0434>", std::string::npos},
      {"after a form", "b", "<U+0434>b", 8},
  };
  for (const Pos& r : pos) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(PosText(r.sub, r.s), r.at);
    EXPECT_EQ(ContainsText(r.s, r.sub), r.at != std::string::npos);
  }
  EXPECT_EQ(PosText("<U+0434>", "<U+0414>x<U+0434>", 1), 9u);
  EXPECT_TRUE(StartsText("C:\\<U+0434>", "c:\\<U+0414>\\x.exe"));
  EXPECT_TRUE(EndsText("<U+0101>.EXE", "setup<U+0100>.exe"));
  EXPECT_FALSE(EndsText("0>.exe", "setup<U+0100>.exe"));

  struct Map {
    const char* name;
    std::string in, upper, lower;
  } maps[] = {
      {"a form changes as its character", "a<U+0101>", "A<U+0100>", "a<U+0101>"},
      {"the form's digits stay upper-case", "<U+00E9><U+0100>", "<U+00C9><U+0100>", "<U+00E9><U+0101>"},
      {"'<' itself stays a form", "<U+003C>U+0061>", "<U+003C>U+0061>", "<U+003C>u+0061>"},
      {"a partner the page carries is its byte", "<U+0434>", ToAnsi("\xD0\x94"), ToAnsi("\xD0\xB4")},
  };
  for (const Map& r : maps) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(AnsiUpperCase(r.in), r.upper);
    EXPECT_EQ(AnsiLowerCase(r.in), r.lower);
    EXPECT_EQ(NameToUtf16(AnsiLowerCase(r.in)), NameToUtf16(AnsiLowerCase(NameFromUtf16(NameToUtf16(r.in)))));
  }
}

// Texts that did not come through the name codec: a literal form is escaped, so it shows as
// itself, and everything else stays as it is.
TEST(AnsiText, TextsFromOutsideTheCodecNeverCarryALiveForm) {
  struct Row {
    const char* name;
    std::string in, out;
  } rows[] = {
      {"a company name written with a form", "Micr<U+006F>soft", "Micr<U+003C>U+006F>soft"},
      {"every '<' of such a text", "<b><U+0041>", "<U+003C>b><U+003C>U+0041>"},
      {"no form: unchanged", "<none> a<b", "<none> a<b"},
      {"plain", "Microsoft", "Microsoft"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(EscapeNameForms(r.in), r.out);
    // Read back by the codec, the text is what was read.
    EXPECT_EQ(NameToUtf16(EscapeNameForms(r.in)), LossyPageToUtf16(r.in));
  }
  // The same for a text in UTF-16: the codec of texts.
  EXPECT_EQ(TextFromUtf16(u"Micr<U+006F>soft"), "Micr<U+003C>U+006F>soft");
  // Stored names of containers: every '<' is a character of the name.
  EXPECT_EQ(StoredNameFromBytes("a<b", 65001), "a<U+003C>b");
  EXPECT_EQ(StoredNameFromBytes("\xE6\x97\xA5<", 65001), "<U+65E5><U+003C>");
  EXPECT_EQ(StoredNameFromBytes("\xE9.txt", 28591), "<U+00E9>.txt");
  EXPECT_EQ(StoredNameFromBytes("\x84.txt", OemCodePage()), NameFromUtf16(u"\u0414.txt"));
}

// Pasted source: a name's character the page lacks is its form, so the pasted name is the file's
// and not its best-fit twin; code keeps its '<', and only a literal form is kept from being one.
TEST(AnsiText, PastedSourceKeepsNamesWholeAndItsCodeAsItIs) {
  struct Row {
    const char* name;
    std::u16string in;
    std::string out;
  } rows[] = {
      {"a letter the page lacks", u"DeleteFile('C:\\Users\\bob\\setup\u0101.exe');",
       "DeleteFile('C:\\Users\\bob\\setup<U+0101>.exe');"},
      {"code with '<'", u"if a < b then x := '<none>';", "if a < b then x := '<none>';"},
      {"a literal form stays text", u"'<U+0101>' <U+1F600", "'<U+003C>U+0101>' <U+1F600"},
      {"'<' at the end", u"a <", "a <"},
      {"a Cyrillic letter the page carries", u"// \u0444\u0430\u0439\u043B", "// " + ToAnsi("файл")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SourceTextFromUtf16(r.in), r.out);
    EXPECT_EQ(NameToUtf16(SourceTextFromUtf16(r.in)), r.in);
  }
}

TEST(AnsiText, EmptyTextOccursNowhere) {
  EXPECT_FALSE(ContainsText("anything", ""));
  EXPECT_FALSE(ContainsStr("anything", ""));
  EXPECT_FALSE(ContainsText("", ""));
  EXPECT_EQ(PosText("", "abc"), std::string::npos);
  EXPECT_FALSE(StartsText("", "abc"));
  EXPECT_FALSE(EndsText("", "abc"));
  EXPECT_TRUE(ContainsText("C:\\WINDOWS\\system32", "System32"));
  EXPECT_FALSE(ContainsStr("C:\\WINDOWS\\system32", "System32"));
  EXPECT_EQ(PosText("b", "abcb", 2), 3u);
  EXPECT_TRUE(StartsText("c:\\", "C:\\x"));
  EXPECT_TRUE(EndsText(".EXE", "a.exe"));
}

TEST(AnsiText, TrimsAndSplits) {
  EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(SplitText("a;;b", ";"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitText("a;b", ""), (std::vector<std::string>{"a;b"}));
}

// A text file's lines: CR, LF and CR LF each end one; LF CR is two breaks.
TEST(AnsiText, SplitsTextLinesAtEveryKindOfBreak) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"no break", "a", {"a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "# c\r10.6.6.6 x\r\n", {"# c", "10.6.6.6 x"}},
      {"LF alone, last line unended", "a\nb", {"a", "b"}},
      {"LF CR", "a\n\rb", {"a", "", "b"}},
      {"blank lines", "\r\n\n\r", {"", "", ""}},
      {"a NUL stays in its line", std::string("a\0b\rc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitTextLines(c.text), c.lines);
  }
}

TEST(AnsiText, ParsesIntegersStrictly) {
  struct Row {
    const char* text;
    bool ok;
    int64_t value;
  } rows[] = {
      {"42", true, 42},        {" -7 ", true, -7},  {"+3", true, 3},
      {"", false, 0},          {"-", false, 0},     {"12a", false, 0},
      {"9223372036854775807", true, INT64_MAX},     {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},            {"0x10", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    int64_t v = 12345;
    EXPECT_EQ(TryStrToInt64(r.text, &v), r.ok);
    if (r.ok) {
      EXPECT_EQ(v, r.value);
    }
  }
  int32_t i32 = 0;
  EXPECT_FALSE(TryStrToInt("4294967295", &i32));
  EXPECT_EQ(StrToInt64Def("x", 11), 11);
}

TEST(AnsiText, FloatsUseAFullStop) {
  struct Row {
    double v;
    const char* text;
  } rows[] = {{1.5, "1.5"}, {100, "100"}, {-0.25, "-0.25"}, {1e20, "1E20"}, {1.25e-7, "1.25E-7"}, {0.1 + 0.2, "0.3"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(FloatToStr(r.v), r.text);
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(r.text, &back));
    EXPECT_DOUBLE_EQ(back, r.v);
  }
  double d = 7;
  EXPECT_FALSE(TryStrToFloat("1,5", &d));
  EXPECT_FALSE(TryStrToFloat("", &d));
  EXPECT_FALSE(TryStrToFloat("1.5x", &d));
  EXPECT_TRUE(TryStrToFloat(" +2.5 ", &d));
  EXPECT_EQ(d, 2.5);
}

TEST(AnsiText, ReadsTheSystemsBooleanTexts) {
  for (std::string t : {std::string("Y"), std::string("yes"), std::string("1"), ToAnsi("да")}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(IsTrueText(t));
    EXPECT_FALSE(IsFalseText(t));
  }
  for (std::string t : {std::string("n"), std::string("NO"), std::string("0"), ToAnsi("Нет")}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(IsFalseText(t));
    EXPECT_FALSE(IsTrueText(t));
  }
  EXPECT_FALSE(IsTrueText("maybe"));
  EXPECT_FALSE(IsFalseText("maybe"));
}

}  // namespace
}  // namespace ytk
