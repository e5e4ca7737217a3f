// The translation dictionary: key replacement, buckets and the language base.
#include "engine/bases/qYTKTranslate.h"

#include <gtest/gtest.h>

#include <map>

#include "BaseFixtures.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// Fills Records directly instead of loading a base. BuildClusters has to follow, since it builds
// the lookup buckets from the records.
TTranslate MakeDictionary(const std::vector<TYTKTranslate>& records) {
  TTranslate t("C:\\Tool\\BASE\\");
  t.Records = records;
  t.BuildClusters();
  return t;
}

TEST(TranslateText, Table) {
  // 954 is listed twice, and the first text must win. The text of 300 holds a key itself, so
  // "$YTK0300!" becomes "nested $YTK0001!" and then "nested one!".
  TTranslate t = MakeDictionary({{954, "Records"},
                                 {1, "one"},
                                 {2, "two"},
                                 {12, "twelve"},
                                 {300, "nested $YTK0001"},
                                 {954, "second text of 954 is never used"},
                                 {511, "bucket 255 neighbour"}});
  struct Row {
    const char* name;
    const char* in;
    const char* out;
  } rows[] = {
      {"one key", "Files: $YTK0954 - 12", "Files: Records - 12"},
      {"adjacent keys", "$YTK0001$YTK0002", "onetwo"},
      {"short key at the end", "n=$YTK12", "n=twelve"},
      {"letters end the translation", "$YTKab12 then $YTK0001", "$YTKab12 then $YTK0001"},
      {"unknown key", "$YTK7777", "[?7777?]"},
      {"unknown key with zeros", "x $YTK0003", "x [?3?]"},
      {"key inside a text", "$YTK0300!", "nested one!"},
      {"bare key at the end", "end $YTK", "end $YTK"},
      {"no key", "plain", "plain"},
      {"same low byte", "$YTK0511", "bucket 255 neighbour"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.TranslateText(r.in), r.out);
  }
}

// Under a report page of another code page only the texts put in for keys are converted: the
// bytes around them are the caller's (names from the machine, already in the ANSI page).
TEST(TranslateText, KeyTextsOfAReportInAnotherPageComeAsNameTexts) {
  // Byte E9 is a different letter in Windows-1251 and Windows-1252, so the expected texts hold
  // only when the machine's page is 1251.
  if (AnsiCodePage() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  // Charset is shared by the whole program. It is saved here and put back at the end so that later
  // tests see the old value.
  const uint8_t savedCharset = Charset;
  // The second text reaches the first through a nested key, so the conversion must also cover
  // texts put in at the inner level, and cover them once.
  TTranslate t = MakeDictionary({{1, "caf\xE9"}, {2, "<b>$YTK0001</b>"}});
  const std::string in = "\xE9: $YTK0002 $YTK0009";
  Charset = 0;  // texts in Windows-1252
  {
    TReportTexts report;
    // The leading E9 came with the input and stays a byte. The E9 from the dictionary has no place
    // in Windows-1251 as that letter, so it is written as its code point.
    EXPECT_EQ(t.TranslateText(in), "\xE9: <b>caf<U+00E9></b> [?9?]");
  }
  // Charset is still 0, but the report object is gone, so nothing is converted.
  EXPECT_EQ(t.TranslateText(in), "\xE9: <b>caf\xE9</b> [?9?]");
  Charset = 204;
  {
    TReportTexts report;
    EXPECT_EQ(t.TranslateText(in), "\xE9: <b>caf\xE9</b> [?9?]") << "the same page: as it is";
  }
  Charset = savedCharset;
}

TEST(TranslateText, SelfReferringTextEnds) {
  // The text names its own key, so replacing without a limit would never return. A key left in the
  // result shows that the expansion stopped.
  TTranslate t = MakeDictionary({{5, "again $YTK0005"}});
  std::string out = t.TranslateText("$YTK0005");
  EXPECT_NE(out.find("$YTK0005"), std::string::npos);
}

TEST(TranslateText, OnTranslateReplacesTheDictionary) {
  TTranslate t = MakeDictionary({{1, "one"}});
  t.SetOnTranslate([](const std::string& in, std::string& out) { out = "file:" + in; });
  EXPECT_EQ(t.TranslateText("$YTK0001"), "file:$YTK0001");
}

// Packs records into a complete base file, with their count and the lowest program version in its
// header. It uses EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
std::string LanguageBaseFile(const std::vector<TYTKTranslate>& records, double minVersion = 4.0) {
  std::string body;
  EXPECT_TRUE(WriteLanguageBody(records, body, nullptr));
  TBaseWriteOptions opt;
  opt.RecordCount = static_cast<int32_t>(records.size());
  EXPECT_TRUE(DoubleToReal48(minVersion, &opt.MinVersion));
  return PackBaseFile(body, opt);
}

using LanguageBase = ytktest::ContainerTest;

TEST_F(LanguageBase, LoadsFromTheContainerAndReplacesTheDictionary) {
  // The Russian base has no record 2, so a "No" left over from the English one would show up after
  // the second load.
  Install({{"lang_en.ytk", LanguageBaseFile({{1, "Yes"}, {2, "No"}})},
           {"lang_ru.ytk", LanguageBaseFile({{1, "\xC4\xE0"}})},
           {"lang_xx.ytk", LanguageBaseFile({{1, "new"}}, 4.33)}});
  TTranslate t(Base());
  ASSERT_TRUE(t.LoadLanguage("en"));
  EXPECT_EQ(t.TranslateText("$YTK0001/$YTK0002"), "Yes/No");
  ASSERT_TRUE(t.LoadLanguage("ru"));
  EXPECT_EQ(t.TranslateText("$YTK0001/$YTK0002"), "\xC4\xE0/[?2?]");
  EXPECT_FALSE(t.LoadLanguage("xx"));  // needs a newer program
  // A refused base does not bring the previous language back: the dictionary is empty, and key 1
  // is reported as unknown.
  EXPECT_EQ(t.TranslateText("$YTK0001"), "[?1?]");
  EXPECT_FALSE(t.LoadLanguage("de"));
  // A language name with a path in it must fail, even though lang_en itself is installed.
  EXPECT_FALSE(t.LoadLanguage("..\\lang_en"));
}

TEST(LanguageBody, CutBodyKeepsWhatWasRead) {
  std::string body;
  ASSERT_TRUE(WriteLanguageBody({{1, "a"}, {2, "bb"}}, body, nullptr));
  std::vector<TYTKTranslate> recs;
  // One byte is missing from the end, so the second record is incomplete. The read fails but keeps
  // the first record.
  EXPECT_FALSE(ReadLanguageBody(ByteView(body).Sub(0, body.size() - 1), 2, recs));
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Text, "a");
  recs.clear();
  EXPECT_TRUE(ReadLanguageBody(body, 2, recs));
  EXPECT_EQ(recs.size(), 2u);
  std::string err;
  EXPECT_FALSE(WriteLanguageBody({{1, std::string(70000, 'x')}}, body, &err));
  EXPECT_FALSE(err.empty());
}

TEST_F(LanguageBase, DamagedFileFailsAndLeavesTheDictionaryEmpty) {
  std::string bad = LanguageBaseFile({{1, "Yes"}});
  // XOR with a non-zero value changes the byte whatever it was, so the file is certain to differ.
  bad[bad.size() - 1] ^= 0x55;
  Install({{"lang_en.ytk", bad}});
  TTranslate t(Base());
  EXPECT_FALSE(t.LoadLanguage("en"));
  EXPECT_EQ(t.TranslateText("$YTK0001"), "[?1?]");
}

}  // namespace
}  // namespace ytk
