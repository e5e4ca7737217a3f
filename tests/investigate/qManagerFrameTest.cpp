// The manager frame: the report table and XML section writers and the "-" twin scheme.
#include "investigate/frame/qManagerFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "RegistryTreeText.h"
#include "core/MarkingDictionary.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

struct FakeItem {
  std::string file;
  int32_t check;
  int32_t state;
};

// Stands in for a real manager with plain data. The index is not checked, so the writers may ask
// only for items from 0 to Count() - 1.
class FakeList : public TManagerList {
 public:
  std::vector<FakeItem> items;
  int32_t Count() const override { return static_cast<int32_t>(items.size()); }
  std::string File(int32_t i) const override { return items[i].file; }
  int32_t CheckResult(int32_t i) const override { return items[i].check; }
  int32_t State(int32_t i) const override { return items[i].state; }
};

// The writer makes the first cell, with the file name, by itself; Cells adds what follows it, here
// the state under the second title. The function keeps a reference to the list, so the list must
// outlive the layout.
THtmlTableLayout TwoColumns(const FakeList& l) {
  THtmlTableLayout t;
  t.Titles = {"$YTK1109", "$YTK0407"};
  t.Cells = [&l](int32_t i) { return "<TD>" + HtmlCellText(std::to_string(l.items[i].state)); };
  return t;
}

// The translator set in a case is a local of its body, so the destructor clears the thread's
// pointer to it along with the link switch.
class FrameWriterTest : public ::testing::Test {
 protected:
  ~FrameWriterTest() override {
    ThreadCtx().Translate = nullptr;
    HtmlLinksEnabled = false;
  }
  ytktest::FakeFileFacts facts;
};

TEST_F(FrameWriterTest, EmptyList) {
  FakeList l;
  std::vector<std::string> html, xml;
  AddManagerHtmlTable(html, l, false, TwoColumns(l), facts);
  EXPECT_EQ(html, (std::vector<std::string>{
                      "<TABLE cellSpacing=1 cellPadding=2 width=\"100%\" bgColor=#ffffff border=0>",
                      "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK1109"
                      "<TD align=center><b><font color=White>$YTK0407",
                      "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 0, $YTK0586 - 0",
                      "</TABLE>",
                  }));
  // An empty list has no item to ask attributes for, so a null function is accepted here and the
  // section is left with its two tags.
  AddManagerXmlSection(xml, l, true, "AUTORUN", nullptr);
  EXPECT_EQ(xml, (std::vector<std::string>{" <AUTORUN>", " </AUTORUN>"}));
  // Row 0 of the grid is the header and item i is on row i + 1. Three items therefore take four
  // rows, and rows 1 to 3 are item rows.
  EXPECT_EQ(GridRowCount(0), 1) << "an empty list: the header only";
  EXPECT_EQ(GridRowCount(3), 4);
  EXPECT_FALSE(IsItemRow(1, 0)) << "the empty row of an empty list";
  EXPECT_FALSE(IsItemRow(0, 3)) << "the header";
  EXPECT_TRUE(IsItemRow(3, 3));
  EXPECT_FALSE(IsItemRow(4, 3)) << "a stale row count reaches no item";
}

TEST_F(FrameWriterTest, RowsFooterAndTranslation) {
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  HtmlLinksEnabled = true;
  // Given in lower case while the item is C:\a.exe: the row of that item gets its facts all the
  // same. The other two files are not in the set and count as not found.
  facts.found = {"c:\\a.exe"};
  FakeList l;
  // One item for each concern: a file that is found and has check result 0, a name with markup,
  // and a name that contains a translation key.
  l.items = {{"C:\\a.exe", 0, 1}, {"C:\\b<i>.exe", -1, 0}, {"C:\\$YTK0018.exe", 5, -1}};
  for (bool only : {false, true}) {
    SCOPED_TRACE(only ? "only suspicious" : "all");
    // The writer appends to what the caller has put in the list and translates those lines too, so
    // the heading stays at index 0.
    std::vector<std::string> html = {"<H2 align=center>$YTK0038</H2>"};
    AddManagerHtmlTable(html, l, only, TwoColumns(l), facts);
    // Heading, table tag, title row, three items, footer and end tag are eight lines. The filter
    // drops the item with check result 0 and leaves seven.
    ASSERT_EQ(html.size(), only ? 7u : 8u);
    EXPECT_EQ(html[0], "<H2 align=center>[0038]</H2>") << "the caller's keys are translated too";
    // The first item row, behind the heading, the table tag and the titles. Without the filter
    // C:\a.exe stands there and the two items checked below move down by one.
    size_t row = 3;
    if (!only) {
      EXPECT_TRUE(html[3].starts_with("<TR bgColor=\"#00CC66\"><TD><a href=\"\" title=\"2.00 [1191], rsAh, [1015]: "))
          << html[3];
      ++row;
    }
    // Compared up to the first line break only, as the action links come after it. The last cell
    // is checked apart from that through the end of the row.
    EXPECT_EQ(html[row].substr(0, html[row].find("<br>")),
              "<TR bgColor=\"#ffc06d\"><TD><a href=\"\" title=\"[0676]\">C:\\b&lt;i&gt;.exe</a>");
    EXPECT_TRUE(html[row].ends_with("</a><TD>0")) << html[row];
    // Machine text holding a key is never translated: not in the cell, not in the links.
    EXPECT_NE(html[row + 1].find(">C:\\&#36;YTK0018.exe</a>"), std::string::npos) << html[row + 1];
    // The first and the last position are equal when the text occurs no more than once in the row.
    EXPECT_EQ(html[row + 1].find("[0018]</a>"), html[row + 1].rfind("[0018]</a>")) << "only the link caption";
    EXPECT_TRUE(html[row + 1].ends_with("<TD>-1")) << html[row + 1];
    // The same figures in both passes: the filter decides which rows are shown, not what is
    // counted.
    EXPECT_EQ(html[row + 2], "<TR bgColor=\"#00CC66\"><TD colspan=7>[0541] - 3, [0586] - 1")
        << "the footer counts every item";
    EXPECT_EQ(html[row + 3], "</TABLE>");
  }
}

TEST_F(FrameWriterTest, XmlSection) {
  FakeList l;
  l.items = {{"C:\\a.exe", 0, 1}, {"C:\\\"b\".exe", -1, 0}};
  // The text ends in a blank because the writer puts the closing /> straight behind it.
  auto attrs = [&l](int32_t i) { return "Enabled=\"" + std::to_string(l.items[i].state) + "\" "; };
  std::vector<std::string> xml;
  AddManagerXmlSection(xml, l, false, "ActiveSetup", attrs);
  EXPECT_EQ(xml, (std::vector<std::string>{
                     " <ActiveSetup>",
                     "  <ITEM File=\"C:\\a.exe\" CheckResult=\"0\" Enabled=\"1\" />",
                     "  <ITEM File=\"C:\\&quot;b&quot;.exe\" CheckResult=\"-1\" Enabled=\"0\" />",
                     " </ActiveSetup>",
                 }));
  xml.clear();
  // With the filter on, the item with check result 0 is left out, so the section is its two tags
  // and one item.
  AddManagerXmlSection(xml, l, true, "ActiveSetup", attrs);
  ASSERT_EQ(xml.size(), 3u);
  EXPECT_NE(xml[1].find("CheckResult=\"-1\""), std::string::npos);
}

// Each case works on a registry held in memory, with one item {A} that has a string, a number and
// a sub-key with a value of its own. A move that loses a type or a level of the tree shows up in
// what is read back.
class TwinSchemeTest : public ::testing::Test {
 protected:
  TwinSchemeTest() : prev_(SetDefaultRegistryApi(&mem)) {
    InitLogSystem();
    reg.SetRootKey(kHkeyLocalMachine);
    EXPECT_TRUE(reg.OpenKey(A(kBase + "\\{A}\\Sub"), true));
    reg.WriteString("deep", "d");
    // The first open made the whole path down to Sub; this one goes back up to {A} to give it its
    // own values.
    EXPECT_TRUE(reg.OpenKey(A(kBase) + "\\{A}", false));
    reg.WriteString("StubPath", "a.exe");
    reg.WriteInteger("IsInstalled", 1);
    reg.CloseKey();
  }
  ~TwinSchemeTest() override { SetDefaultRegistryApi(prev_); }
  bool Exists(const std::string& k) { return reg.KeyExists(A(k)); }
  // The leading backslash makes a path count from the root key, whatever key reg has open at that
  // moment. The cases depend on it, as they open one key after another.
  static std::string A(const std::string& k) { return "\\" + k; }

  const std::string kBase = "SOFTWARE\\Microsoft\\Active Setup\\Installed Components";
  // The order of these members matters. The registry must exist before prev_ makes it the default
  // one, and reg is built after that so that it works on the memory registry and not on the
  // default of before.
  MemRegistryApi mem;
  IRegistryApi* prev_;
  TRegistry reg;
};

TEST_F(TwinSchemeTest, KeysMoveWithValuesAndSubKeys) {
  // A copy, because the switching functions rewrite the base they are given. For this item it goes
  // from ...Components to ...Components- and back, and TwinState reads 1 or 0 from that name.
  std::string base = kBase;
  EXPECT_EQ(TwinState(base), 1);
  EXPECT_FALSE(SetTwinKeyEnabled(reg, base, "{A}", true)) << "enable on an enabled item";
  ASSERT_TRUE(SetTwinKeyEnabled(reg, base, "{A}", false));
  EXPECT_EQ(base, kBase + "-");
  EXPECT_EQ(TwinState(base), 0);
  EXPECT_FALSE(Exists(kBase + "\\{A}"));
  // Opened and read under the twin: both values must have come along, not just the name of the
  // key.
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "-\\{A}", false));
  EXPECT_EQ(reg.ReadString("StubPath"), "a.exe");
  EXPECT_EQ(reg.ReadInteger("IsInstalled"), 1);
  EXPECT_TRUE(Exists(kBase + "-\\{A}\\Sub"));
  EXPECT_FALSE(SetTwinKeyEnabled(reg, base, "{A}", false)) << "disable on a disabled item";
  ASSERT_TRUE(SetTwinKeyEnabled(reg, base, "{A}", true));
  EXPECT_EQ(base, kBase);
  // After the way there and back the value in the sub-key is still to be found, so both moves took
  // the whole tree.
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "\\{A}\\Sub", false));
  EXPECT_EQ(reg.ReadString("deep"), "d");
}

TEST_F(TwinSchemeTest, AMoveThatDidNotHappenLeavesTheItem) {
  // The twin already holds a key of that name: nothing moves, the item keeps its base key.
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "-\\{A}", true));
  reg.CloseKey();
  std::string base = kBase;
  EXPECT_FALSE(SetTwinKeyEnabled(reg, base, "{A}", false));
  EXPECT_EQ(base, kBase);
  // The sub-key is looked up too, since a refusal that came after part of the tree had been
  // removed would leave {A} incomplete.
  EXPECT_TRUE(Exists(kBase + "\\{A}\\Sub"));
  // A missing item.
  EXPECT_FALSE(SetTwinKeyEnabled(reg, base, "{Gone}", false));
  EXPECT_EQ(base, kBase);
}

TEST_F(TwinSchemeTest, ValuesMoveWithTheirType) {
  // For a value the base is the key that holds it, so the twin is {A}- next to {A}; the parent key
  // keeps its name.
  std::string base = kBase + "\\{A}";
  ASSERT_TRUE(SetTwinValueEnabled(reg, base, "IsInstalled", false));
  EXPECT_EQ(base, kBase + "\\{A}-");
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "\\{A}-", false));
  // Read from the twin key: the value has to arrive as a number, not as its text.
  EXPECT_EQ(reg.GetDataType("IsInstalled"), rdInteger);
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "\\{A}", false));
  EXPECT_FALSE(reg.ValueExists("IsInstalled"));
  // A value of that name in the live key again: enabling must not overwrite it.
  reg.WriteString("IsInstalled", "new");
  EXPECT_FALSE(SetTwinValueEnabled(reg, base, "IsInstalled", true));
  // The refused call leaves the base on the twin, where the older value still is, and the live key
  // keeps the newer one.
  EXPECT_EQ(base, kBase + "\\{A}-");
  ASSERT_TRUE(reg.OpenKey(A(kBase) + "\\{A}", false));
  EXPECT_EQ(reg.ReadString("IsInstalled"), "new");
}

// A user who swaps a key of the move for a link to a key of the machine gets the move refused
// with one line naming the link; no key is made or filled where the link points.
TEST(TwinSchemeLinks, AMoveBehindALinkIsRefusedAndChangesNothing) {
  const std::string kB = "SOFTWARE\\Ytk\\Run";
  const struct {
    const char* what;
    // The link may be the target of the move, its source, a key below the one moved or a key above
    // it. The expected log line names this key, which need not be the item: in the third case {A}
    // is to move and the line names {A}\Sub.
    std::string link;  // marked a link once the keys are filled
    bool keyItem;
    std::string base, name;
    bool enable;
  } cases[] = {
      {"a key switched off into a twin that is a link", kB + "-", true, kB, "{A}", false},
      {"a key switched back on into a live key that is a link", kB, true, kB + "-", "{B}", true},
      {"a key whose sub-key is a link", kB + "\\{A}\\Sub", true, kB, "{A}", false},
      {"a value of a key that is a link", kB + "\\{A}", false, kB + "\\{A}", "IsInstalled", false},
      {"a value into a twin key that is a link", kB + "\\{A}-", false, kB + "\\{A}", "IsInstalled", false},
      {"a value below a key that is a link", kB, false, kB + "\\{A}", "IsInstalled", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemRegistryApi mem;
    // Tied to this round's own registry, not to the default one, so no case sees keys or links of
    // the case before it.
    TRegistry reg(mem);
    reg.SetRootKey(kHkeyLocalMachine);
    // One tree serves all the cases: a live {A} with a sub-key and a number, a switched-off {B}
    // under the twin, and a value twin {A}- for the cases about values.
    ASSERT_TRUE(reg.OpenKey("\\" + kB + "\\{A}\\Sub", true));
    reg.WriteString("deep", "d");
    ASSERT_TRUE(reg.OpenKey("\\" + kB + "\\{A}", false));
    reg.WriteInteger("IsInstalled", 1);
    ASSERT_TRUE(reg.OpenKey("\\" + kB + "-\\{B}", true));
    reg.WriteString("StubPath", "b.exe");
    ASSERT_TRUE(reg.OpenKey("\\" + kB + "\\{A}-", true));
    reg.CloseKey();
    ASSERT_TRUE(mem.MarkLink(kHkeyLocalMachine, c.link, "\\REGISTRY\\MACHINE\\SOFTWARE\\Elsewhere"));
    // Taken after the link is marked, so the comparison at the end shows what the refused move did
    // and nothing of the preparation.
    const std::vector<std::string> before = ytktest::RegistryTreeText(reg, "\\SOFTWARE");
    InitLogSystem();
    std::vector<std::string> lines;
    ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t) { lines.push_back(t); });
    std::string base = c.base;
    EXPECT_FALSE(c.keyItem ? SetTwinKeyEnabled(reg, base, c.name, c.enable)
                           : SetTwinValueEnabled(reg, base, c.name, c.enable));
    // The logger outlives this round, but the function set above refers to its list of lines; it
    // is taken off before that list goes away.
    ThreadCtx().Logger->SetOnLog(nullptr);
    // The caller's base must stay as it was, or the item would point to a key it was not moved to.
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(lines, (std::vector<std::string>{"$YTK7880 HKEY_LOCAL_MACHINE\\" + c.link +
                                               " $YTK7881 \\REGISTRY\\MACHINE\\SOFTWARE\\Elsewhere"}));
    EXPECT_EQ(ytktest::RegistryTreeText(reg, "\\SOFTWARE"), before) << "nothing changed";
  }
}

}  // namespace
}  // namespace ytk
