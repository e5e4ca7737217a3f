// XML log sections: naming, order, deletion and the written form.
#include "core/qXMLLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/qLogSystem.h"
#include "core/qThreadContext.h"

namespace ytk {
namespace {

using Lines = std::vector<std::string>;

Lines Saved(const TXMLLogger& log) {
  Lines l;
  log.SaveToStrings(l);
  return l;
}

TEST(TXMLLogger, TrimsAndUpperCasesAndWritesIndentedSections) {
  TXMLLogger log;
  EXPECT_EQ(log.AddLine(" rk_um ", " <X/> "), 1);
  EXPECT_EQ(Saved(log), (Lines{" <RK_UM>", "  <X/>", " </RK_UM>"}));

  EXPECT_EQ(log.AddLine("KEYLOGGER", "<ITEM a=\"1\"/>"), 1);
  EXPECT_EQ(log.AddLine("RK_UM", "<Y/>"), 1);
  EXPECT_EQ(log.AddLine("wizard-Base.2", "<Z/>"), 1);
  EXPECT_EQ(Saved(log), (Lines{" <RK_UM>", "  <X/>", "  <Y/>", " </RK_UM>", " <KEYLOGGER>", "  <ITEM a=\"1\"/>",
                               " </KEYLOGGER>", " <WIZARD-BASE.2>", "  <Z/>", " </WIZARD-BASE.2>"}));

  // SaveToStrings appends to what the list holds.
  Lines l{"<YTK>"};
  log.Clear();
  log.AddLine("A", "b");
  log.SaveToStrings(l);
  EXPECT_EQ(l, (Lines{"<YTK>", " <A>", "  b", " </A>"}));
}

TEST(TXMLLogger, BlankTextAddsNothingNotEvenTheSection) {
  TXMLLogger log;
  EXPECT_EQ(log.AddLine("RK_KM", ""), 0);
  EXPECT_EQ(log.AddLine("RK_KM", " \t\r\n"), 0);
  EXPECT_TRUE(Saved(log).empty());
}

TEST(TXMLLogger, RefusesSectionNamesThatAreNotXmlNames) {
  InitLogSystem();
  int errors = 0;
  ThreadCtx().Logger->SetOnLog([&](const std::string&, int32_t level) { errors += level == kLogError; });
  TXMLLogger log;
  struct Row {
    const char* name;
    const char* section;
  } rows[] = {
      {"empty", ""},        {"blank only", "   "},     {"inner blank", "RK UM"},   {"markup", "A><B"},
      {"ampersand", "A&B"}, {"quote", "A\"B"},        {"digit first", "1ST"},     {"hyphen first", "-A"},
      {"colon", "NS:A"},    {"slash", "WIZARD-A/B"}, {"cyrillic", "\xC0\xC1"},   {"control", "A\x01" "B"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int before = errors;
    EXPECT_EQ(log.AddLine(r.section, "<X/>"), 0);
    EXPECT_EQ(errors, before + 1);
  }
  ThreadCtx().Logger.reset();
  EXPECT_TRUE(Saved(log).empty());
  EXPECT_EQ(log.AddLine("_A.b-9", "<X/>"), 1);
  EXPECT_EQ(Saved(log).front(), " <_A.B-9>");
}

TEST(TXMLLogger, DeletesSectionsAndReaddedOnesMoveToTheEnd) {
  TXMLLogger log;
  log.AddLine("A", "1");
  log.AddLine("B", "2");
  log.AddLine("C", "3");
  EXPECT_TRUE(log.DeleteSection(" a "));  // the first one, by the same name rule
  EXPECT_EQ(Saved(log), (Lines{" <B>", "  2", " </B>", " <C>", "  3", " </C>"}));
  EXPECT_FALSE(log.DeleteSection("MISSING"));
  EXPECT_FALSE(log.DeleteSection("A<"));
  EXPECT_FALSE(log.DeleteSection("a"));  // gone already
  EXPECT_EQ(Saved(log).size(), 6u);
  EXPECT_TRUE(log.DeleteSection("B"));
  log.AddLine("b", "again");
  EXPECT_EQ(Saved(log), (Lines{" <C>", "  3", " </C>", " <B>", "  again", " </B>"}));
  log.Clear();
  EXPECT_TRUE(Saved(log).empty());
}

}  // namespace
}  // namespace ytk
