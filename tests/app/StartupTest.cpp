// The start-up decisions that need no window: the language, its settings, the plain
// translation file and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestUtil.h"
#include "app/startup/uStartup.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"

namespace ytk::app {
namespace {

TEST(LanguageChoice, ParameterBeatsSettingsFileBeatsLocale) {
  struct Row {
    const char* name;
    std::vector<std::string> params;
    const char* loc;
    const char* locale;
    const char* expected;
  } rows[] = {
      {"no file, Russian locale", {}, "", "0419", "RU"},
      {"no file, German locale", {}, "", "0407", "EN"},
      {"no file, English locale", {}, "", "0409", "EN"},
      {"locale read failed", {}, "", "", "EN"},
      {"locale with blanks", {}, "", " 0419 ", "RU"},
      {"file names a language", {}, "[Main]\r\nLang= ru \r\n", "0409", "RU"},
      {"file section and key in any case", {}, "[MAIN]\nLANG=de\n", "0419", "DE"},
      {"parameter beats the file", {"LANG=ru"}, "[Main]\nLang=EN\n", "0409", "RU"},
      {"parameter in lower case", {"lang=en"}, "[Main]\nLang=RU\n", "0419", "EN"},
      {"first LANG= parameter wins", {"AM=Y", "LANG=ru", "LANG=en"}, "", "0409", "RU"},
      {"empty parameter passes on", {"LANG= "}, "[Main]\nLang=RU\n", "0409", "RU"},
      {"Lang in another section", {}, "[RU]\nLang=RU\n", "0407", "EN"},
      {"a parameter only like LANG", {"XLANG=RU"}, "", "0409", "EN"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ChooseLanguageCode(r.params, TIniText(r.loc), r.locale), r.expected);
  }
}

// A language without a base would show every text as its key: the system's is used, and said.
TEST(LanguageChoice, ALanguageWithoutItsBaseGivesWayToTheSystemsWithALine) {
  struct Row {
    const char* name;
    std::vector<std::string> params;
    const char* loc;
    const char* locale;
    const char* expected;
    const char* note;  // "": none
  } const rows[] = {
      {"known code", {"LANG=ru"}, "", "0409", "RU", ""},
      {"two-letter code of no base", {"LANG=DE"}, "", "0409", "EN", "LANG=DE: $YTK7410 EN"},
      {"a language's name", {"LANG=English"}, "", "0419", "RU", "LANG=English: $YTK7410 RU"},
      {"three letters", {"LANG=RUS"}, "", "0409", "EN", "LANG=RUS: $YTK7410 EN"},
      {"settings file", {}, "[Main]\nLang=DE\n", "0419", "RU", "[Main] Lang=DE: $YTK7410 RU"},
      {"system language missing too", {"LANG=DE"}, "", "0419", "EN", "LANG=DE: $YTK7410 EN"},
      {"no language base at all", {"LANG=DE"}, "", "0409", "DE", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool russianThere = std::string(r.name) != "system language missing too";
    const bool anyThere = std::string(r.name) != "no language base at all";
    const TLanguageChoice c = ChooseAvailableLanguage(r.params, TIniText(r.loc), r.locale, [&](const std::string& code) {
      return anyThere && (code == "EN" || (code == "RU" && russianThere));
    });
    EXPECT_EQ(c.Code, r.expected);
    EXPECT_EQ(c.Note, r.note);
  }
}

TEST(SelfGuardParameter, OnlyOneOrYesSwitchesItOn) {
  struct Row {
    const char* name;
    std::vector<std::string> params;
    bool expected;
  } rows[] = {
      {"none", {}, false},
      {"YG=1", {"YG=1"}, true},
      {"YG=Y", {"AM=Y", "YG=Y"}, true},
      {"lower case", {"yg=y"}, true},
      {"value 2", {"YG=2"}, false},
      {"blank value", {"YG= "}, false},
      {"empty value", {"YG="}, false},
      {"longer name", {"XYG=1"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(WantsSelfGuard(r.params), r.expected);
  }
}

TEST(LanguageChoice, SectionSettingsAndTheirDefaults) {
  TIniText loc(
      "; the language settings\r\n"
      "[Main]\r\nLang=RU\r\n"
      "[RU]\r\nFont= Tahoma \r\nCharset=204\r\nThreadLocale=1049\r\nTxtLocDB=\"my texts.txt\"\r\n"
      "[DE]\r\nCharset=abc\r\nThreadLocale=-5\r\n");
  TLanguageSettings ru = ReadLanguageSettings(loc, "RU");
  EXPECT_EQ(ru.FontName, "Tahoma");
  EXPECT_EQ(ru.Charset, 204);
  EXPECT_EQ(ru.ThreadLocale, 1049);
  EXPECT_EQ(ru.TxtLocDB, "my texts.txt");

  for (const char* code : {"DE", "EN"}) {
    SCOPED_TRACE(code);
    TLanguageSettings s = ReadLanguageSettings(loc, code);
    EXPECT_EQ(s.FontName, "");
    EXPECT_EQ(s.Charset, 204);
    EXPECT_LT(s.ThreadLocale, 0);
    EXPECT_EQ(s.TxtLocDB, "");
  }
  EXPECT_EQ(TIniText::FromFile("/no/such/folder/ytk.loc").ReadString("Main", "Lang", "none"), "none");
}

// The language's character set from the settings file names the page its texts are in; only a
// language with letters beyond ASCII on a system of another page gets the line.
TEST(LanguageCodePage, AMismatchIsNamedOnlyWhenTheTextsNeedThePage) {
  EXPECT_EQ(CharsetCodePage(204), 1251u);
  EXPECT_EQ(CharsetCodePage(0), 1252u);
  EXPECT_EQ(CharsetCodePage(238), 1250u);
  EXPECT_EQ(CharsetCodePage(1), 0u) << "DEFAULT_CHARSET is whatever the system has";
  EXPECT_EQ(CharsetCodePage(2), 0u) << "SYMBOL_CHARSET has no code page";
  struct Row {
    uint8_t charset;
    uint32_t system;
    bool beyondAscii;
    const char* line;
  } rows[] = {
      {204, 1252, true, "$YTK6050 1251, $YTK6051 1252. $YTK6052"},
      {204, 1251, true, ""},
      {204, 1252, false, ""},  // English texts under the default set 204
      {238, 1251, true, "$YTK6050 1250, $YTK6051 1251. $YTK6052"},
      {1, 1252, true, ""},
      {204, 65001, true, "$YTK6050 1251, $YTK6051 65001. $YTK6052"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.charset) + " on " + std::to_string(r.system));
    EXPECT_EQ(CodePageMismatchLine(r.charset, r.system, r.beyondAscii), r.line);
  }
}

TEST(TxtLocTable, KeysValuesAndEscapes) {
  TTxtLocTable t;
  t.LoadText(
      "YTK0063=\"Cleaner\"\r\n"
      "YTK0840='Scan processes'\r\n"
      "YTK0001=\"Line one\\nline two\"\r\n"
      "YTK0002=\"Say \\\"yes\\\"\"\r\n"
      "YTK0003=\"C:\\\\Temp\"\r\n"
      "YTK0004=\"Tool: $YTK0063\"\r\n"
      "ytk0005=\"lower-case key\"\r\n"
      "YTK0006=\"$YTK0006\"\r\n");
  struct Row {
    const char* name;
    const char* text;
    const char* expected;
  } rows[] = {
      {"plain key", "$YTK0063", "Cleaner"},
      {"any enclosing character", "$YTK0840 ", "Scan processes "},
      {"line break", "$YTK0001", "Line one\r\nline two"},
      {"quote", "$YTK0002", "Say \"yes\""},
      {"backslash", "$YTK0003", "C:\\Temp"},
      {"key inside a value", "$YTK0004", "Tool: Cleaner"},
      {"key of any case", "$YTK0005", "lower-case key"},
      {"missing key", "$YTK0840: $YTK9999", "Scan processes: [?YTK9999?]"},
      {"no key", "plain text", "plain text"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.Translate(r.text), r.expected);
  }
  // A value leading back to itself ends instead of expanding for ever.
  EXPECT_EQ(t.Translate("$YTK0006"), "$YTK0006");
}

TEST(TxtLocTable, ValuesOfAReportInAnotherPageComeAsNameTexts) {
  if (AnsiCodePage() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  const uint8_t savedCharset = Charset;
  TTxtLocTable t;
  t.LoadText("YTK0001=\"caf\xE9\"\r\n");
  Charset = 0;
  {
    TReportTexts report;
    EXPECT_EQ(t.Translate("\xE9 $YTK0001"), "\xE9 caf<U+00E9>");
  }
  EXPECT_EQ(t.Translate("\xE9 $YTK0001"), "\xE9 caf\xE9");
  Charset = savedCharset;
}

TEST(TxtLocTable, MissingFileLeavesEveryKeyInItsUnknownForm) {
  TTxtLocTable t;
  t.LoadText("YTK0840=\"Scan processes\"\n");
  EXPECT_FALSE(t.Load("/no/such/folder/texts.txt"));
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(t.Translate("$YTK0840 "), "[?YTK0840?] ");

  ytktest::TempDir dir;
  std::string file = dir.File("texts.txt");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "YTK0840=\"Processes\"\nYTK0063=\"Tool\"\n"));
  EXPECT_TRUE(t.Load(file));
  EXPECT_EQ(t.Count(), 2u);
  EXPECT_EQ(t.Translate("$YTK0063: $YTK0840"), "Tool: Processes");
}

TEST(ExitCode, ThreatsThenFailureThenUnfinishedThenSuspicious) {
  struct Row {
    const char* name;
    int threats, suspicious;
    bool failed, unfinished;
    int expected;
  } rows[] = {
      {"nothing found", 0, 0, false, false, 0},
      {"two threats and five suspicious", 2, 5, false, false, 1},
      {"only suspicious", 0, 5, false, false, 2},
      {"scan could not run", 0, 0, true, false, 3},
      {"found before the failure", 1, 0, true, false, 1},
      {"stopped with nothing found yet", 0, 0, false, true, 4},
      {"stopped after a threat", 1, 0, false, true, 1},
      {"stopped after a suspicious file", 0, 3, false, true, 4},
      {"part of the area missing, a suspicious file in the rest", 0, 3, true, false, 3},
      {"part missing and stopped", 0, 0, true, true, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ScanExitCode(r.threats, r.suspicious, r.failed, r.unfinished), r.expected);
  }
}

}  // namespace
}  // namespace ytk::app
