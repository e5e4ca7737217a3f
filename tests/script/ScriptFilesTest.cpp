// The rules of the file family that need no file system: mask lists, day dates and the date test,
// the version items.
#include "UserScriptTestUtil.h"
#include "core/files/qFileVersionInfo.h"

namespace ytktest {
namespace {

TEST(ScriptFileRules, MaskLists) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    bool blanks;
    V masks;
  } cases[] = {
      {"a.tmp; b.tmp", true, {"a.tmp", "b.tmp"}},
      {" A.TMP  b.tmp,,c.* ", true, {"a.tmp", "b.tmp", "c.*"}},
      {"*.exe,*.DLL", false, {"*.exe", "*.dll"}},
      {"my file.txt; x", false, {"my file.txt", "x"}},  // blanks kept where they do not separate
      {"  ;, ", true, {}},
      {"", false, {}},
  };
  for (const auto& tc : cases) EXPECT_EQ(ytk::ScriptMaskList(tc.text, tc.blanks), tc.masks) << tc.text;
}

TEST(ScriptFileRules, DayDatesAndTheEitherDayRule) {
  EXPECT_EQ(ytk::ScriptParseDayDate("30.12.1899"), 0);
  EXPECT_EQ(ytk::ScriptParseDayDate("01.01.1970"), 25569);
  EXPECT_EQ(ytk::ScriptParseDayDate(" 1.2.2008 "), ytk::ScriptDayNumber(2008, 2, 1));
  EXPECT_EQ(ytk::ScriptParseDayDate("29.02.2008"), ytk::ScriptDayNumber(2008, 2, 29));
  for (const char* bad : {"", "31.02.2008", "29.02.2007", "01.13.2008", "01.02.2008x", "2008-02-01", "abc"})
    EXPECT_EQ(ytk::ScriptParseDayDate(bad), 0) << bad;

  const int64_t y2005 = ytk::ScriptDayNumber(2005, 6, 1), feb3 = ytk::ScriptDayNumber(2008, 2, 3);
  const int64_t feb1 = ytk::ScriptDayNumber(2008, 2, 1), jan1 = ytk::ScriptDayNumber(2008, 1, 1);
  const struct {
    int64_t created, changed, earliest, latest;
    bool taken;
  } cases[] = {
      {y2005, feb3, feb1, 0, true},      // made long ago, changed after the earliest day
      {y2005, y2005, feb1, 0, false},
      {y2005, feb3, 0, jan1, true},      // made before the latest day
      {feb3, feb3, 0, jan1, false},
      {feb1, feb1, feb1, feb1, true},    // both bounds are inclusive
      {y2005, feb3, jan1, jan1, true},   // each bound by another day
      {y2005, y2005, 0, 0, true},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(ytk::ScriptDatesPass(tc.created, tc.changed, tc.earliest, tc.latest), tc.taken)
        << tc.created << " " << tc.changed << " " << tc.earliest << " " << tc.latest;
}

TEST(ScriptFileRules, VersionItems) {
  ytk::TFileVersionInfo info;
  info.HasFixedInfo = true;
  info.FileVersionMS = 0x0004002B;      // 4.43
  info.FileVersionLS = 0xFFFF03F9;      // 65535.1017: negative as a signed word
  info.ProductVersionMS = 0x00010002;
  info.ProductVersionLS = 0x00030004;
  std::map<std::string, std::string> texts = {{"CompanyName", "Maker"}, {"ProductVersion", "1.2 beta"}};
  auto text = [&](const char* name) { return texts.count(name) ? texts[name] : std::string(); };
  const char* const want[] = {"", "Maker", "", "4.43.65535.1017", "", "", "1.2 beta", "", "262187.-64519", "65538.196612",
                              "262187", ""};
  for (int type = 0; type <= 11; ++type) EXPECT_EQ(ytk::ScriptVersionItem(&info, type, text), want[type]) << type;
  // Without a version resource only the number of item 10 has an answer.
  for (int type = 1; type <= 9; ++type) EXPECT_EQ(ytk::ScriptVersionItem(nullptr, type, text), "") << type;
  EXPECT_EQ(ytk::ScriptVersionItem(nullptr, 10, text), "0");
}

}  // namespace
}  // namespace ytktest
