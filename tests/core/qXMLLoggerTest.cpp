// XML log sections: naming, order, deletion and the written form.
#include "core/report/qXMLLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

using Lines = std::vector<std::string>;

// Starts from an empty list each time, because SaveToStrings does not clear the one it is given.
Lines Saved(const TXMLLogger& log) {
  Lines l;
  log.SaveToStrings(l);
  return l;
}

TEST(TXMLLogger, TrimsAndUpperCasesAndWritesIndentedSections) {
  TXMLLogger log;
  EXPECT_EQ(log.AddLine(" rk_um ", " <X/> "), 1);
  EXPECT_EQ(Saved(log), (Lines{" <RK_UM>", "  <X/>", " </RK_UM>"}));

  // Sections keep the order of their first line. The later RK_UM line joins the section already
  // there, ahead of KEYLOGGER, instead of opening a second one.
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

// A section appears only with its first real line, so blank text, line breaks included, leaves no
// empty element in the log.
TEST(TXMLLogger, BlankTextAddsNothingNotEvenTheSection) {
  TXMLLogger log;
  EXPECT_EQ(log.AddLine("RK_KM", ""), 0);
  EXPECT_EQ(log.AddLine("RK_KM", " \t\r\n"), 0);
  EXPECT_TRUE(Saved(log).empty());
}

TEST(TXMLLogger, SectionNamesThatAreNotXmlNamesKeepTheirLines) {
  TXMLLogger log;
  // A byte not allowed in an element name becomes "_" and its two hex digits: "Run 1" is
  // upper-cased, its blank is 20, and the result is RUN_201. A name that is empty or starts with a
  // digit or hyphen gets a leading "_".
  struct Row {
    const char* name;
    const char* section;
    const char* element;
  } rows[] = {
      {"empty", "", "_"},
      {"inner blank", "Run 1", "RUN_201"},
      {"markup", "A><B", "A_3E_3CB"},
      {"ampersand", "A&B", "A_26B"},
      {"quote", "A\"B", "A_22B"},
      {"digit first", "1ST", "_1ST"},
      {"hyphen first", "-A", "_-A"},
      {"colon", "NS:A", "NS_3AA"},
      {"slash", "WIZARD-A/B", "WIZARD-A_2FB"},
      // Upper-cased by the code page first: "аб" and "АБ" are one section.
      {"cyrillic", "WIZARD-\xE0\xE1", "WIZARD-_C0_C1"},
      {"control", "A\x01" "B", "A_01B"},
      {"plain name kept", "_A.b-9", "_A.B-9"},
  };
  // All rows share one logger, so the size check of 3 also relies on the row before having deleted
  // its section.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(log.AddLine(r.section, "<X/>"), 1);
    const std::vector<std::string> saved = Saved(log);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], std::string(" <") + r.element + ">");
    EXPECT_EQ(saved[1], "  <X/>");
    EXPECT_EQ(saved[2], std::string(" </") + r.element + ">");
    EXPECT_TRUE(IsXmlElementName(r.element));
    // The section is found again by the name it was given.
    log.DeleteSection(r.section);
    EXPECT_TRUE(Saved(log).empty());
  }
  // Both spellings upper-case to the bytes C0 C1 under Windows-1251, so the second line lands in
  // the first section.
  log.AddLine("WIZARD-\xE0\xE1", "<A/>");
  log.AddLine("wizard-\xC0\xC1", "<B/>");
  EXPECT_EQ(Saved(log), (std::vector<std::string>{" <WIZARD-_C0_C1>", "  <A/>", "  <B/>", " </WIZARD-_C0_C1>"}));
}

// Deleting a section forgets its place as well as its lines: B added again comes after C, though
// it stood before C at first.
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
  // Two sections of three lines each are left, so the failed deletions removed nothing.
  EXPECT_EQ(Saved(log).size(), 6u);
  EXPECT_TRUE(log.DeleteSection("B"));
  log.AddLine("b", "again");
  EXPECT_EQ(Saved(log), (Lines{" <C>", "  3", " </C>", " <B>", "  again", " </B>"}));
  log.Clear();
  EXPECT_TRUE(Saved(log).empty());
}

}  // namespace
}  // namespace ytk
