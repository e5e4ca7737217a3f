// Case folding, code page conversion, the "contains" rule and number parsing.
#include "core/qText.h"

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
