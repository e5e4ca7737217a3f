// Paths, root keys, time texts, file masks and the OEM code page.
#include "core/runtime/qutil.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRootKey.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

// The split falls after the last backslash, slash or colon, whichever comes latest, and that
// separator stays with the folder. "C:x.exe" therefore splits into "C:" and "x.exe".
TEST(PathParts, OneRuleForFileNameAndFolder) {
  struct Row {
    const char* name;
    const char* path;
    const char* file;
    const char* folder;
  } rows[] = {
      {"backslashes", "C:\\a\\b.txt", "b.txt", "C:\\a\\"},
      {"slashes", "C:/a/b.txt", "b.txt", "C:/a/"},
      {"mixed, last wins", "a\\b/c", "c", "a\\b/"},
      {"drive-relative", "C:x.exe", "x.exe", "C:"},
      {"bare name", "x.exe", "x.exe", ""},
      {"folder only", "C:\\a\\", "", "C:\\a\\"},
      {"network path", "\\\\srv\\share\\f", "f", "\\\\srv\\share\\"},
      {"empty", "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ExtractFileName(r.path), r.file);
    EXPECT_EQ(ExtractFilePath(r.path), r.folder);
    // The two parts joined give back the path byte for byte, so no separator is lost, doubled or
    // converted.
    EXPECT_EQ(ExtractFilePath(r.path) + ExtractFileName(r.path), r.path);
  }
}

// The search goes on behind each replacement in the source text: in "aaa" the first "aa" becomes
// "b" and the single "a" left over stays, giving "ba". An empty pattern returns the text
// unchanged, as it would otherwise match everywhere.
TEST(ReplaceAll, Table) {
  struct Row {
    const char* name;
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* want;
  } rows[] = {
      {"non-overlapping left to right", "aaa", "aa", "b", "ba"},
      {"every occurrence", "a.b.c", ".", "::", "a::b::c"},
      {"replacement not searched again", "ab", "a", "aa", "aab"},
      {"removal", "x--y--", "--", "", "xy"},
      {"pattern absent", "abc", "z", "q", "abc"},
      {"empty pattern", "abc", "", "q", "abc"},
      {"pattern is the whole text", "abc", "abc", "q", "abc"},
      {"empty text", "", "a", "b", ""},
      {"case-sensitive", "ABC", "b", "x", "ABC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ReplaceAll(r.text, r.pattern, r.replacement), r.want);
  }
}

// Slashes become backslashes, doubled ones are halved in a single pass, and a leading pair is kept
// because it marks a network path. A lone Latin letter is taken as a drive and gets its colon. The
// two functions then differ in whether the path ends in a backslash.
TEST(NormalizeFolderPath, Table) {
  struct Row {
    const char* in;
    const char* folder;    // NormalizeFolderPath
    const char* noSlash;   // NormalizePathNoTrailingSlash
  } rows[] = {
      {"", "", ""},
      {"C", "C:\\", "C:"},
      {"z", "z:\\", "z:"},
      {"C:", "C:\\", "C:"},
      {"C:\\", "C:\\", "C:"},
      {"C:\\temp\\", "C:\\temp\\", "C:\\temp"},
      {"a/b", "a\\b\\", "a\\b"},
      {"C:/x//y/", "C:\\x\\y\\", "C:\\x\\y"},
      {"C:\\\\temp\\\\\\\\x", "C:\\temp\\\\x\\", "C:\\temp\\\\x"},     // one pass: 4 become 2
      {"C:\\a\\\\\\b", "C:\\a\\\\b\\", "C:\\a\\\\b"},                 // 3 become 2
      {"\\\\server\\\\share", "\\\\server\\share\\", "\\\\server\\share"},
      {"//server/share/", "\\\\server\\share\\", "\\\\server\\share"},
      {"\\\\", "\\\\", ""},                                             // no "\\\" from the bare prefix
      {"\\", "\\", ""},
      {"1", "1\\", "1"},                                                // only a letter is a drive
      {"\xC0", "\xC0\\", "\xC0"},                                       // a Cyrillic letter is not
      {"ab", "ab\\", "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("in=") + r.in);
    EXPECT_EQ(NormalizeFolderPath(r.in), r.folder);
    EXPECT_EQ(NormalizePathNoTrailingSlash(r.in), r.noSlash);
  }
}

// Names are matched whole, ignoring case and surrounding blanks, and anything else gives 0. The
// short form for HKEY_USERS is HKUS, so HKU is unknown here, and a key path such as
// "HKEY_LOCAL_MACHINE\Software" is not cut down to its root.
TEST(RootKey, NamesAndInverse) {
  struct Row {
    const char* name;
    RootKey key;
  } rows[] = {
      {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine}, {"HKLM", kHkeyLocalMachine},
      {"HKEY_CLASSES_ROOT", kHkeyClassesRoot},   {"HKCR", kHkeyClassesRoot},
      {"HKEY_CURRENT_USER", kHkeyCurrentUser},   {" hkcu ", kHkeyCurrentUser},
      {"\tHkey_Current_User\r\n", kHkeyCurrentUser},
      {"HKEY_CURRENT_CONFIG", kHkeyCurrentConfig}, {"HKCC", kHkeyCurrentConfig},
      {"HKEY_USERS", kHkeyUsers},                {"hkus", kHkeyUsers},
      {"HKEY_PERFORMANCE_DATA", kHkeyPerformanceData},
      {"HKEY_DYN_DATA", kHkeyDynData},
      {"HKU", 0}, {"HKPD", 0}, {"HKDD", 0}, {"", 0}, {"HKEY_LOCAL_MACHINE\\Software", 0},
      {"HK LM", 0}, {"HKEY_LOCAL_MACHINEX", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("name=") + r.name);
    EXPECT_EQ(StrToRootKey(r.name), r.key);
  }
  // The long name always comes back, whichever form went in.
  const char* longNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                             "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
  // The order of longNames matters: entry i must be the root key with code 0x80000000 + i, so
  // HKEY_LOCAL_MACHINE at index 2 stands for 0x80000002.
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(longNames[i]);
    RootKey k = StrToRootKey(longNames[i]);
    EXPECT_EQ(k, MakeRootKey(0x80000000u + i));
    EXPECT_EQ(RootKeyToStr(k), longNames[i]);
    EXPECT_EQ(RootKeyToStr(0x80000000u + i), longNames[i]);  // the bare 32-bit code
  }
  // Zero and the codes just outside 0x80000000 to 0x80000006 have no name and give an empty text.
  EXPECT_EQ(RootKeyToStr(0), "");
  EXPECT_EQ(RootKeyToStr(0x80000007u), "");
  EXPECT_EQ(RootKeyToStr(0x7FFFFFFFu), "");
  EXPECT_EQ(RootKeyToStr(0x0000000180000002ull), "");  // neither form of a root key
}

// The check applies only where RootKey has 8 bytes; in a 32-bit build there are no upper bits to
// extend into.
TEST(RootKey, SameBitsAsWindowsHandles) {
  // windows.h sign-extends the predefined keys on 64-bit targets; the registry code casts.
  if (sizeof(RootKey) == 8) {
    EXPECT_EQ(static_cast<uint64_t>(kHkeyClassesRoot), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(static_cast<uint64_t>(kHkeyDynData), 0xFFFFFFFF80000006ull);
  }
}

// Fractions are cut off, not rounded, so 999 ms still shows 00:00:00. For 3723004 the parts are
// 3600000 + 120000 + 3000 + 4, which reads 01:02:03.004. Hours take as many digits as they need,
// with at least two.
TEST(MillisecondsToTimeStr, Table) {
  struct Row {
    int64_t ms;
    const char* plain;
    const char* withMs;
  } rows[] = {
      {0, "00:00:00", "00:00:00.000"},
      {999, "00:00:00", "00:00:00.999"},
      {3723004, "01:02:03", "01:02:03.004"},
      {59999, "00:00:59", "00:00:59.999"},
      {86400000, "24:00:00", "24:00:00.000"},        // hours do not wrap at 24
      {360000000, "100:00:00", "100:00:00.000"},     // one hundred hours
      {2147483647, "596:31:23", "596:31:23.647"},    // the largest 32-bit value
      {2147483648LL, "596:31:23", "596:31:23.648"},  // one past it: no wrap to negative hours
      {10000000000LL, "2777:46:40", "2777:46:40.000"},  // a slow scan's estimate
      {-1, "00:00:00", "00:00:00.000"},               // never a negative time
      {-3723004, "00:00:00", "00:00:00.000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ms);
    EXPECT_EQ(MillisecondsToTimeStr(r.ms, false), r.plain);
    EXPECT_EQ(MillisecondsToTimeStr(r.ms, true), r.withMs);
  }
}

// There are three outcomes, because a malformed mask has to be told apart from one that merely
// does not fit; MatchesMaskList logs the former. The whole name must be covered, so "?" does not
// match "abc".
TEST(MatchesMask, Table) {
  // For "abcbd" against "a*b?", taking the first "b" leaves "cbd" for a single "?". The star has
  // to grow to "bc", so that the second "b" and then "d" fit.
  struct Row {
    const char* name;
    const char* mask;
    MaskResult want;
  } rows[] = {
      {"C:\\TEMP\\A.TMP", "c:\\temp\\*.tmp", MaskResult::kMatch},
      {"C:\\TEMP\\A.TMP.BAK", "c:\\temp\\*.tmp", MaskResult::kNoMatch},
      {"", "", MaskResult::kMatch},
      {"", "*", MaskResult::kMatch},
      {"a", "", MaskResult::kNoMatch},
      {"abc", "*", MaskResult::kMatch},
      {"abc", "***", MaskResult::kMatch},
      {"abc", "a?c", MaskResult::kMatch},
      {"ac", "a?c", MaskResult::kNoMatch},
      {"abc", "?", MaskResult::kNoMatch},
      {"abcbd", "a*b?", MaskResult::kMatch},           // needs backtracking past the first "b"
      {"aXbXbXc", "*b*c", MaskResult::kMatch},
      {"mississippi", "m*iss*ppi", MaskResult::kMatch},
      {"mississippi", "m*iss*ppix", MaskResult::kNoMatch},
      {"file.txt", "*.txt*", MaskResult::kMatch},
      {"b.exe", "[abc].exe", MaskResult::kMatch},
      {"B.EXE", "[abc].exe", MaskResult::kMatch},      // sets ignore case too
      {"d.exe", "[abc].exe", MaskResult::kNoMatch},
      {"d.exe", "[!abc].exe", MaskResult::kMatch},
      {"a.exe", "[!abc].exe", MaskResult::kNoMatch},
      {"q7", "[a-z][0-9]", MaskResult::kMatch},
      {"Q7", "[a-z][0-9]", MaskResult::kMatch},
      {"q!", "[a-z][0-9]", MaskResult::kNoMatch},
      {"m", "[a-fx-z]", MaskResult::kNoMatch},
      {"y", "[a-fx-z]", MaskResult::kMatch},
      {"-", "[!a-z]", MaskResult::kMatch},
      {"[", "[[]", MaskResult::kMatch},                // "[" inside a set is a member
      {"]", "]", MaskResult::kMatch},                  // a lone "]" is a plain character
      {"x", "[ax]*", MaskResult::kMatch},
      {"abc", "[!]", MaskResult::kInvalid},
      {"abc", "[]", MaskResult::kInvalid},
      {"abc", "a[bc", MaskResult::kInvalid},           // unclosed bracket
      {"abc", "[", MaskResult::kInvalid},
      {"abc", "[!", MaskResult::kInvalid},
      {"abc", "[-z]*", MaskResult::kInvalid},          // range without a start
      {"abc", "[a-]*", MaskResult::kInvalid},          // range without an end
      {"abc", "[a-", MaskResult::kInvalid},
      {"z", "[z-a]", MaskResult::kMatch},              // a reversed range adds only its start
      {"m", "[z-a]", MaskResult::kNoMatch},
      {"zzz", "zz[!-a]", MaskResult::kInvalid},
      {"abc", "x[", MaskResult::kInvalid},             // invalid even where the text already differs
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " / " + r.mask);
    EXPECT_EQ(MatchesMask(r.name, r.mask), r.want);
  }
}

// Both the name and the ends of a set's range are folded, so "[!А-Я]" excludes the small "ж" as
// well. The letters pass through ToAnsi because masks work on bytes of the ANSI page, not on the
// UTF-8 of this source.
TEST(MatchesMask, CyrillicCaseAndRanges) {
  // Letter case follows the ANSI code page, Cyrillic included.
  EXPECT_EQ(MatchesMask(ToAnsi("ПРИВЕТ.TXT"), ToAnsi("при*.txt")), MaskResult::kMatch);
  EXPECT_EQ(MatchesMask(ToAnsi("ж"), ToAnsi("[а-я]")), MaskResult::kMatch);
  EXPECT_EQ(MatchesMask(ToAnsi("Ж"), ToAnsi("[а-я]")), MaskResult::kMatch);
  EXPECT_EQ(MatchesMask(ToAnsi("ж"), ToAnsi("[!А-Я]")), MaskResult::kNoMatch);
  EXPECT_EQ(MatchesMask("j", ToAnsi("[а-я]")), MaskResult::kNoMatch);
}

// Gives each test a logger whose messages are collected in lines, so that tests can count what a
// bad mask reports.
class MaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogSystem();
    // The callback holds this fixture's address, so it must not outlive the fixture.
    ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t level) { lines.push_back({t, level}); });
  }
  // Drops the logger together with its callback while lines still exists; the next SetUp calls
  // InitLogSystem again.
  void TearDown() override { ThreadCtx().Logger.reset(); }

  struct Line {
    std::string text;
    int32_t level;
  };
  std::vector<Line> lines;
};

// Each entry is tried in two ways: first it is compared as plain text with the lower-cased name,
// then it is read as a mask. An empty list matches nothing.
TEST_F(MaskListTest, ExactLowerCaseCompareThenMask) {
  EXPECT_FALSE(MatchesMaskList("a.txt", {}));
  EXPECT_TRUE(MatchesMaskList("C:\\TEMP\\A.TMP", {"c:\\temp\\*.tmp"}));
  EXPECT_TRUE(MatchesMaskList("FILE.EXE", {"x", "y", "file.exe"}));
  // An entry in upper case never equals the lower-cased name, but still matches as a mask.
  EXPECT_TRUE(MatchesMaskList("file.exe", {"FILE.EXE"}));
  // The exact compare sees what the mask syntax would not: a bracket in a name.
  EXPECT_TRUE(MatchesMaskList("Report[1].TXT", {"report[1].txt"}));
  // Here only the mask reading is left, as the entry is not in lower case. "[1]" then stands for
  // the single character "1", so the mask would fit report1.txt but not a name with real brackets.
  EXPECT_FALSE(MatchesMaskList("Report[1].TXT", {"REPORT[1].TXT"}));
  EXPECT_FALSE(MatchesMaskList("b.dll", {"*.exe", "a.*"}));
  EXPECT_TRUE(lines.empty());
}

// A bad entry is skipped and does not end the search, so one typing error in a list cannot disable
// the masks after it.
TEST_F(MaskListTest, InvalidEntryMatchesNothingIsLoggedAndLaterEntriesStillCount) {
  // Each thread reports a bad entry once; a fresh entry per run keeps --gtest_repeat honest.
  static int run = 0;
  // The opening bracket is never closed, which makes the mask invalid; the run number makes its
  // text new to the thread's record of reported entries.
  const std::string bad = "[abc" + std::to_string(++run);
  const std::string bad2 = "a-[" + std::to_string(run);

  EXPECT_FALSE(MatchesMaskList("abc", {bad}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogError);
  EXPECT_TRUE(ContainsText(lines[0].text, bad));

  // The bad entry comes first on purpose: "*c" can match "abc" only if the search carries on past
  // it.
  EXPECT_TRUE(MatchesMaskList("abc", {bad2, "*c"}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(ContainsText(lines[1].text, bad2));

  // The same bad entry once per thread, not once per file of a scan.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(MatchesMaskList("file" + std::to_string(i), {bad}));
  // Still the two lines from before: five more names were tried against the bad entry without
  // another report.
  EXPECT_EQ(lines.size(), 2u);
  // An invalid entry that equals the lower-cased name still matches exactly.
  EXPECT_TRUE(MatchesMaskList(AnsiUpperCase(bad), {bad}));
}

// The input holds each byte value once, in order, so byte i of the golden file is the expected
// result for byte i. The size check comes first, since a cut or damaged data file would otherwise
// look like a conversion error.
TEST(Win1251ToCP866, GoldenTable) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string golden;
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "win1251_to_cp866.bin"), golden));
  ASSERT_EQ(golden.size(), 256u);
  EXPECT_EQ(Win1251ToCP866(all), golden);
}

// Checks by rule what the golden file checks by data, so a wrong golden file would show up too.
TEST(Win1251ToCP866, LettersAndSubstitutes) {
  // ASCII stays as it is, control characters included.
  for (int i = 0; i < 0x80; ++i) EXPECT_EQ(Win1251ToCP866(std::string(1, static_cast<char>(i)))[0], static_cast<char>(i));
  // The capitals move as one block, C0 to 80 and DF to 9F.
  for (int i = 0xC0; i <= 0xDF; ++i) EXPECT_EQ(static_cast<uint8_t>(Win1251ToCP866(std::string(1, static_cast<char>(i)))[0]), i - 0x40);
  // Small letters are split in two on code page 866. The first sixteen follow the capitals, E0 to
  // A0 and EF to AF.
  for (int i = 0xE0; i <= 0xEF; ++i) EXPECT_EQ(static_cast<uint8_t>(Win1251ToCP866(std::string(1, static_cast<char>(i)))[0]), i - 0x40);
  // The other sixteen come after the box-drawing characters, F0 to E0 and FF to EF, hence the
  // smaller offset.
  for (int i = 0xF0; i <= 0xFF; ++i) EXPECT_EQ(static_cast<uint8_t>(Win1251ToCP866(std::string(1, static_cast<char>(i)))[0]), i - 0x10);
  struct Pair {
    uint8_t from, to;
  } pairs[] = {
      {0xA8, 0xF0}, {0xB8, 0xF1}, {0xB9, 0xFC}, {0xA4, 0xFD}, {0xB0, 0xF8}, {0xB7, 0xFA}, {0xA0, 0xFF},
      // characters code page 866 lacks
      {0x80, 0x3F}, {0x98, 0x3F}, {0xBE, 0x3F}, {0x82, 0x27}, {0x84, 0x22}, {0x85, 0x3A}, {0x86, 0xC5},
      {0x87, 0xD8}, {0x95, 0x07}, {0x96, 0x2D}, {0x97, 0x2D}, {0x99, 0x54}, {0xA6, 0xB3}, {0xA7, 0x15},
      {0xAC, 0xBF}, {0xB5, 0xE7}, {0xB6, 0x14}, {0xBB, 0x3E},
  };
  // The casts to uint8_t keep bytes from 80 up from turning negative where char is signed; they
  // would then never equal the expected value.
  for (const Pair& p : pairs) {
    SCOPED_TRACE(static_cast<int>(p.from));
    EXPECT_EQ(static_cast<uint8_t>(Win1251ToCP866(std::string(1, static_cast<char>(p.from)))[0]), p.to);
  }
  // The long dash is 97 in Windows-1251 and comes out as a plain hyphen, 2D, while the comma and
  // the blanks pass through.
  EXPECT_EQ(Win1251ToCP866(ToAnsi("Привет, мир — да")), std::string("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 - \xA4\xA0"));
  // The length comes from the string and not from a terminator, so an embedded zero does not cut
  // the text.
  EXPECT_EQ(Win1251ToCP866(std::string("a\0b", 3)).size(), 3u);
  EXPECT_EQ(Win1251ToCP866(""), "");
}

}  // namespace
}  // namespace ytk
