// The filter condition control's value check, number and date readers and condition lists.
#include <gtest/gtest.h>

#include <string>

#include "core/text/qText.h"
#include "forms/qFilterValues.h"

namespace ytk::forms {
namespace {

// Pins the results of the filter value check, the date reader, the condition lists, the caption
// fallback and the error mark's points. Two of the tests walk a table whose rows name their own
// case, and the others check single calls. Kind builds the item under test: the caption is empty
// and the mode is 2 for the two range kinds, 1 for the rest. No state passes between tests, so a
// row or test can be added anywhere.
TFilterItem Kind(uint8_t kind) { return {"", kind, static_cast<uint8_t>(kind == fvkNumberRange || kind == fvkDateRange ? 2 : 1)}; }

// Kinds with one value leave v2 empty, and their second flag then follows the first. For ranges
// the flags are separate, so a bad start leaves the end valid, while 5..2 fails both because
// neither end alone is at fault. When both ends are empty, the message is the one for an empty
// end, not an empty start.
TEST(FilterValues, CheckTable) {
  struct Row {
    const char* name;
    uint8_t kind;
    const char* v1;
    const char* v2;
    // A point is accepted under either separator, a comma only when sep is a comma: "2,5" passes
    // with ',' and fails with '.'.
    char sep;
    bool ok;
    // Holds the untranslated code, so the rows don't depend on a language; a check that passes
    // must leave it empty.
    const char* message;
    bool valid1, valid2;
  } rows[] = {
      {"empty range start", fvkNumberRange, "", "5", '.', false, "$YTK0507", false, true},
      {"empty range end", fvkNumberRange, "5", "", '.', false, "$YTK0506", true, false},
      {"both range ends empty", fvkNumberRange, "", "", '.', false, "$YTK0506", false, false},
      {"range 5..2", fvkNumberRange, "5", "2", '.', false, "$YTK0354", false, false},
      {"range 5..5", fvkNumberRange, "5", "5", '.', true, "", true, true},
      {"range 1.5..1,75 with comma separator", fvkNumberRange, "1.5", "1,75", ',', true, "", true, true},
      {"range compares values, not texts", fvkNumberRange, "9", "10", '.', true, "", true, true},
      {"list with a blank after the comma", fvkNumberList, "1, 2", "", '.', true, "", true, true},
      {"list with an empty piece", fvkNumberList, "1,,2", "", '.', false, "$YTK0511", false, false},
      {"list with a trailing comma", fvkNumberList, "1,", "", '.', false, "$YTK0511", false, false},
      {"empty list", fvkNumberList, " ", "", '.', false, "$YTK0511", false, false},
      {"number with point, point separator", fvkNumber, "2.5", "", '.', true, "", true, true},
      {"number with point, comma separator", fvkNumber, "2.5", "", ',', true, "", true, true},
      {"number with comma, point separator", fvkNumber, "2,5", "", '.', false, "$YTK0510", false, false},
      {"number with comma, comma separator", fvkNumber, "2,5", "", ',', true, "", true, true},
      {"number with two points", fvkNumber, "2.5.1", "", '.', false, "$YTK0510", false, false},
      {"number with exponent", fvkNumber, "-1e3", "", '.', true, "", true, true},
      {"not a number", fvkNumber, "12abc", "", '.', false, "$YTK0510", false, false},
      {"31 February", fvkDate, "31.02.2000", "", '.', false, "$YTK0503", false, false},
      {"29 February of a leap year", fvkDate, "29.02.2000", "", '.', true, "", true, true},
      {"29 February of 1900", fvkDate, "29.02.1900", "", '.', false, "$YTK0503", false, false},
      {"year 1799", fvkDate, "1.1.1799", "", '.', false, "$YTK0503", false, false},
      {"year 2201", fvkDate, "1.1.2201", "", '.', false, "$YTK0503", false, false},
      {"no leading zeros", fvkDate, "1.2.2000", "", '.', true, "", true, true},
      {"date without year", fvkDate, "1.2", "", '.', false, "$YTK0503", false, false},
      {"date range start wrong", fvkDateRange, "x", "1.1.2000", '.', false, "$YTK0505", false, true},
      {"date range end wrong", fvkDateRange, "1.1.2000", "32.1.2000", '.', false, "$YTK0504", true, false},
      {"date range order unchecked", fvkDateRange, "2.1.2000", "1.1.2000", '.', true, "", true, true},
      {"empty text", fvkText, "  ", "", '.', false, "$YTK0469", false, false},
      {"text", fvkText, "abc", "", '.', true, "", true, true},
  };
  for (const Row& r : rows) {
    // Adds the row's name to a failure, since the checks below report the same line for every row.
    SCOPED_TRACE(r.name);
    const TFilterItem item = Kind(r.kind);
    const TFilterCheck c = CheckFilterValues(&item, r.v1, r.v2, r.sep);
    EXPECT_EQ(c.Ok, r.ok);
    EXPECT_EQ(c.Message, r.message);
    EXPECT_EQ(c.Valid1, r.valid1);
    EXPECT_EQ(c.Valid2, r.valid2);
  }
}

// A null item is an error of its own, whatever the values are. An item marked kFilterNoValue
// passes with both values empty, even though its kind is a number.
TEST(FilterValues, NoConditionAndNoValue) {
  EXPECT_EQ(CheckFilterValues(nullptr, "1", "2", '.').Message, "$YTK0471");
  EXPECT_FALSE(CheckFilterValues(nullptr, "1", "2", '.').Ok);
  const TFilterItem filled{"", fvkNumber, kFilterNoValue};
  EXPECT_TRUE(CheckFilterValues(&filled, "", "", '.').Ok);
}

// Dates count as days from 30.12.1899, which is day 0. 1.1.2000 is day 36526; adding 31 days of
// January and 29 of February gives 36586 for 1 March, so the leap day is counted.
TEST(FilterValues, DateValues) {
  // Starts at -1 so that the expected 0 can only come from the reader writing it.
  double v = -1;
  ASSERT_TRUE(ReadFilterDate("30.12.1899", &v));
  EXPECT_EQ(v, 0);
  ASSERT_TRUE(ReadFilterDate("1.1.2000", &v));
  EXPECT_EQ(v, 36526);
  // Blanks around the date and leading zeros are both allowed.
  ASSERT_TRUE(ReadFilterDate(" 01.03.2000 ", &v));
  EXPECT_EQ(v, 36586);
}

TEST(FilterValues, ConditionLists) {
  struct Row {
    const char* name;
    TFilterEditMode mode;
    // When set, the number code and date lists end with two more entries, the tests for empty.
    bool itemsNull;
    std::vector<std::string> captions;
    // Plain numbers, so renumbering the value kinds breaks these rows even if the enumerator names
    // stay.
    std::vector<int> kinds;
  } rows[] = {
      {"number", TFilterEditMode::femNumber, false,
       {"$YTK0887", "$YTK0485", "$YTK0079", "$YTK0402", "$YTK0088", "$YTK0112"}, {1, 1, 0, 0, 2, 2}},
      {"code with empty tests", TFilterEditMode::femNumberCode, true,
       {"$YTK0887", "$YTK0485", "$YTK0273", "$YTK0474"}, {1, 1, 0, 0}},
      {"date with empty tests", TFilterEditMode::femDate, true,
       {"$YTK0887", "$YTK0485", "$YTK0079", "$YTK0402", "$YTK0088", "$YTK0112", "$YTK0273", "$YTK0474"},
       {4, 4, 4, 4, 5, 5, 4, 4}},
      {"text", TFilterEditMode::femString, false,
       {"$YTK1012", "$YTK0486", "$YTK0467", "$YTK0265 ...", "$YTK0886", "$YTK0484"}, {3, 3, 3, 3, 3, 3}},
      {"custom", TFilterEditMode::femCustom, true, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The translator returns its input, which keeps the codes in the captions for comparing.
    const auto items = FilterItemsFor(r.mode, r.itemsNull, [](const std::string& s) { return s; });
    // Must stop the test here, because the loop reads captions and kinds by the index of the
    // returned items. Keep kinds as long as captions in a new row, since only the captions' size
    // is compared.
    ASSERT_EQ(items.size(), r.captions.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Caption, r.captions[i]);
      EXPECT_EQ(items[i].ValueKind, r.kinds[i]);
    }
    // The custom row sets itemsNull but yields no items, and back() on an empty list is undefined.
    if (r.itemsNull && !items.empty()) {
      EXPECT_TRUE(items.back().ValueMode & kFilterNoValue);
    }
  }
}

// Without a translator the captions come from the built-in texts, in the ANSI code page rather
// than UTF-8.
TEST(FilterValues, BuiltInTextsWithoutTranslator) {
  const auto items = FilterItemsFor(TFilterEditMode::femString, false, nullptr);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].Caption, ToAnsi("Содержит"));
  // "$YTK0265" is known, the rest of the caption stays
  EXPECT_EQ(items[3].Caption, ToAnsi("Заканчивается на ..."));
  // One string covers three cases: an unknown code stays, a known one is replaced, and one cut
  // short stays as plain text.
  EXPECT_EQ(FilterBuiltInText("$YTK9999 / $YTK0510 $YTK05"), "$YTK9999 / " + ToAnsi("Некорректное число") + " $YTK05");
}

// A width of 3 is too small for one piece. A width of 9 holds two pieces of 4, so the second
// starts at 10 + 4 = 14, rises from 34 to 30 at X 16 and ends at X 18.
TEST(FilterValues, Zigzag) {
  EXPECT_TRUE(FilterErrorZigzag(10, 30, 3).empty());
  const auto z = FilterErrorZigzag(10, 30, 9);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[1][0].X, 14);
  EXPECT_EQ(z[1][0].Y, 34);
  EXPECT_EQ(z[1][1].X, 16);
  EXPECT_EQ(z[1][1].Y, 30);
  EXPECT_EQ(z[1][2].X, 18);
}

}  // namespace
}  // namespace ytk::forms
