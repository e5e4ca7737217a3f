// The autoruns manager's list over the real catalogue on an in-memory registry: judging with
// the location's default, the category filter, the ordinal sort, the commands, the report table,
// the XML section and quarantine.
#include "investigate/autoruns/uAutoruns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "engine/AutorunSystemFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "engine/autoruns/qParserAR.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {
namespace {

// Runs an autoruns model and its catalogue against an in-memory registry and fake file checks,
// then compares the resulting list, commands and reports with exact expected values. The fixture
// plants five registry values; a refresh reads them into the catalogue, judges them and builds a
// filtered, sorted view. Commands and reports then take positions in that view, so a position has
// to be looked up again after a command changes the list. One test skips the refresh and fills the
// catalogue by hand, to cover entry kinds the planted values do not give.
const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kWinlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char kMagnifier[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Accessibility\\Utility Manager\\Magnifier";

class AutorunsModelTest : public ::testing::Test {
 protected:
  // The swap of the default registry happens while prev_ is initialised, ahead of parser, cat and
  // model, so whatever those three read through the default registry comes from mem.
  AutorunsModelTest() : prev_(SetDefaultRegistryApi(&mem)), parser(""), cat(parser, &none), model(cat, sys) {
    InitLogSystem();
    Put(kRun, "b", "C:\\fx\\b.exe");
    Put(kRun, "A", "C:\\fx\\A.exe");
    // The quote and angle brackets force escaping in both reports, and "/x" must be cut from the
    // file name. The file is left out of sys.files below, so it counts as missing.
    Put(kRun, "q", "C:\\fx\\q'<i>.exe /x");
    // Holds its location's default: vouched for although the check does not know it.
    Put(kWinlogon, "UIHost", "logonui.exe");
    Put(kMagnifier, "Application path", "C:\\fx\\magnify.exe");
    // Paths are entered in lower case while the planted values keep their capitals, so a match has
    // to ignore case.
    sys.vouched = {"c:\\fx\\a.exe"};
    sys.files = {"c:\\fx\\a.exe", "c:\\fx\\b.exe", "c:\\fx\\magnify.exe", "logonui.exe"};
  }
  ~AutorunsModelTest() override {
    // The default registry is process-wide: left pointing at mem, it would dangle once this
    // fixture is gone. The link switch below is global as well and would leak into later tests.
    SetDefaultRegistryApi(prev_);
    HtmlLinksEnabled = false;
  }
  // Creates the key when it is missing. A failed ASSERT_TRUE returns from Put alone, so the
  // calling test goes on without the value.
  static void Put(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(name, value);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> r;
    for (const TAutorunItem& i : model.View()) r.push_back(i.FileName);
    return r;
  }
  // Gives a position in the current view, or -1. The comparison is exact, case included, and the
  // result goes stale as soon as the view is rebuilt.
  int32_t Find(const std::string& file) const {
    for (int32_t i = 0; i < model.Count(); ++i)
      if (model.File(i) == file) return i;
    return -1;
  }

  // Declared first, so it is built before prev_ installs it and destroyed after the members that
  // may use it.
  MemRegistryApi mem;
  IRegistryApi* prev_;
  ytktest::FakePathEnv fs;
  ytktest::FakeAutorunSystem none;
  ytktest::FakeManagerSystem sys;
  TParserAR parser;
  TAutorunManager cat;
  TAutorunsModel model;
};

TEST_F(AutorunsModelTest, CategoryFilterAndOrdinalOrder) {
  model.RefreshList(true);
  // The order goes by character code, not by planting order (b, A, q): 'A' is 65, 'b' 98, 'm' 109,
  // 'q' 113. "logonui.exe" comes last because 'C' (67) is below 'l' (108).
  EXPECT_EQ(Files(), (std::vector<std::string>{"C:\\fx\\A.exe", "C:\\fx\\b.exe", "C:\\fx\\magnify.exe",
                                               "C:\\fx\\q'<i>.exe", "logonui.exe"}))
      << "upper case before lower case";
  // Trailing zeros make an id a group. 10201 holds the three Run values and 10202 the Winlogon
  // one, so 10200 and 10000 both give 3 + 1 = 4. The magnifier falls under 40000, and id 0 filters
  // nothing: 4 + 1 = 5.
  struct Row {
    int32_t id;
    size_t count;
  } rows[] = {
      {0, 5}, {10000, 4}, {10200, 4}, {10201, 3}, {10202, 1}, {10100, 0}, {40000, 1}, {20000, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    model.Filter(r.id, false);
    EXPECT_EQ(model.View().size(), r.count);
  }
  // With false, the refresh narrows the new list to SelectedId, so no separate call to Filter is
  // needed.
  model.SelectedId = 10201;
  model.RefreshList(false);
  EXPECT_EQ(Files(), (std::vector<std::string>{"C:\\fx\\A.exe", "C:\\fx\\b.exe", "C:\\fx\\q'<i>.exe"}));
  EXPECT_TRUE(AutorunLocationMatches(10200, 10227));
  // Neither id ends in a zero group, so both have to be equal to match.
  EXPECT_FALSE(AutorunLocationMatches(10201, 10202));
  EXPECT_TRUE(AutorunLocationMatches(100000, 100100)) << "a six-digit id keeps its major part";
}

TEST_F(AutorunsModelTest, DefaultValueCountsAsVouchedFor) {
  model.RefreshList(true);
  const int32_t ui = Find("logonui.exe");
  ASSERT_GE(ui, 0);
  // 0 means vouched for and -1 unknown. This file is not in sys.vouched, so its 0 can come only
  // from the value being the location's default.
  EXPECT_EQ(model.CheckResult(ui), 0);
  EXPECT_EQ(model.CheckResult(Find("C:\\fx\\A.exe")), 0);
  EXPECT_EQ(model.CheckResult(Find("C:\\fx\\b.exe")), -1);
  // The judgement is made once per refresh and kept in the catalogue.
  const int checks = sys.checks;
  model.Filter(10201, false);
  EXPECT_EQ(sys.checks, checks);
  // Category 0 brings the magnifier back into view. Of the five entries, A.exe and logonui.exe are
  // judged 0 and q'<i>.exe is missing from sys.files, which leaves two to copy.
  model.Filter(0, false);
  model.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\fx\\b.exe|$YTK0969 |Quarantine",
                                                  "C:\\fx\\magnify.exe|$YTK0969 |Quarantine"}))
      << "vouched-for entries and files that do not exist are left alone";
}

TEST_F(AutorunsModelTest, GoodFilterLeavesVouchedForEntriesOutOfViewAndReport) {
  model.SelectedId = 10000;
  model.GoodFilter = true;
  model.RefreshList(false);
  // Category 10000 holds four entries; dropping the vouched-for A.exe and logonui.exe leaves two.
  EXPECT_EQ(Files(), (std::vector<std::string>{"C:\\fx\\b.exe", "C:\\fx\\q'<i>.exe"}));
  std::vector<std::string> html;
  model.AddToHTMLLog(html, false);
  // Table, header, two rows, footer and end.
  ASSERT_EQ(html.size(), 6u);
  EXPECT_EQ(html.back(), "</TABLE>");
  // The totals follow the filtered view: two entries, none vouched for. Without GoodFilter the
  // hidden ones would still be counted, as the next test shows.
  EXPECT_EQ(html[4], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0542 - 2, $YTK0586 - 0");
}

TEST_F(AutorunsModelTest, ReportRowsCarryTheRegistryLinkWithoutThePageLinks) {
  model.RefreshList(true);
  std::vector<std::string> html;
  // Passing true leaves vouched-for entries out of the rows although the view still holds all
  // five.
  model.AddToHTMLLog(html, true);
  ASSERT_EQ(html.size(), 7u);  // table, header, three rows, footer, end
  EXPECT_EQ(html[1],
            "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0307<TD align=center><b><font "
            "color=White>$YTK1051<TD align=center><b><font color=White>$YTK0407<TD align=center><b><font "
            "color=White>$YTK0080");
  // A.exe is skipped, so b.exe is the first row. The key appears as "Software", not as the
  // "SOFTWARE" it was planted with; registry key names ignore case, so both reach the same key.
  // Inside the script call each backslash is doubled, since JavaScript would otherwise read it as
  // an escape.
  EXPECT_EQ(html[2],
            "<TR bgColor=\"#ffc06d\"><TD><a href=\"\" title=\"&#36;YTK0676\">C:\\fx\\b.exe</a><TD>$YTK0052<TD>$YTK0338"
            "<TD>HKEY_LOCAL_MACHINE, Software\\Microsoft\\Windows\\CurrentVersion\\Run, b"
            "<br><font size=-2> <a href='Javascript:add_scr_drk(\"HKEY_LOCAL_MACHINE\","
            "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\",\"b\")'>$YTK7704</a>");
  EXPECT_NE(html[4].find(">C:\\fx\\q&#39;&lt;i&gt;.exe</a>"), std::string::npos) << html[4];
  // The footer counts the whole view, five entries with two vouched for, not just the three rows
  // above it.
  EXPECT_EQ(html[5], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0542 - 5, $YTK0586 - 2");
}

TEST_F(AutorunsModelTest, XmlSection) {
  model.RefreshList(true);
  std::vector<std::string> xml;
  model.AddToXMLLog(xml, true);
  // Opening tag, three items and closing tag: true drops the two vouched-for entries here as well.
  ASSERT_EQ(xml.size(), 5u);
  EXPECT_EQ(xml[0], " <AUTORUN>");
  EXPECT_EQ(xml[1],
            "  <ITEM File=\"C:\\fx\\b.exe\" CheckResult=\"-1\" Enabled=\"1\" Type=\"REG\"  "
            "X1=\"HKEY_LOCAL_MACHINE\" X2=\"Software\\Microsoft\\Windows\\CurrentVersion\\Run\" X3=\"b\" "
            "X4=\"C:\\fx\\b.exe\" Is64=\"1\" />");
  // X4 carries the raw value with its "/x", whereas File has the bare path. The quote becomes
  // &apos; here but &#39; in the HTML.
  EXPECT_NE(xml[3].find("X4=\"C:\\fx\\q&apos;&lt;i&gt;.exe /x\""), std::string::npos) << xml[3];
  EXPECT_EQ(xml[4], " </AUTORUN>");
}

TEST_F(AutorunsModelTest, DisableEnableDeleteThroughTheTwinKey) {
  model.SelectedId = 10201;
  model.RefreshList(false);
  int32_t b = Find("C:\\fx\\b.exe");
  ASSERT_GE(b, 0);
  EXPECT_FALSE(model.Enable(b)) << "already enabled";
  // Disabling moves the value from "Run" to the twin key "Run-" and rebuilds the list, hence the
  // new lookup after each command.
  ASSERT_TRUE(model.Disable(b));
  b = Find("C:\\fx\\b.exe");
  ASSERT_GE(b, 0) << "the disabled entry is still listed, from the twin key";
  EXPECT_EQ(model.State(b), 0);
  EXPECT_EQ(model.View()[b].Key, "Software\\Microsoft\\Windows\\CurrentVersion\\Run-");
  ASSERT_TRUE(model.Toggle(b)) << "the icon click enables a disabled entry";
  b = Find("C:\\fx\\b.exe");
  EXPECT_EQ(model.State(b), 1);
  ASSERT_TRUE(model.Delete(b));
  EXPECT_EQ(Find("C:\\fx\\b.exe"), -1);
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(r.OpenKey(kRun, false));
  // Reads the registry itself, to prove that the value is gone and not merely dropped from the
  // list.
  EXPECT_FALSE(r.ValueExists("b"));
  // Outside the view nothing happens.
  EXPECT_FALSE(model.Delete(model.Count()));
  // Find returns -1 for a missing file, so the model has to refuse that position too.
  EXPECT_FALSE(model.Toggle(-1));
}

TEST_F(AutorunsModelTest, EntriesWithoutAStateCannotBeSwitched) {
  model.SelectedId = 10202;
  model.RefreshList(false);
  ASSERT_EQ(model.Count(), 1);
  // State is 1 for enabled, 0 for disabled and -1 for an entry that has no such state. Toggle must
  // then fail and leave the list as it was.
  EXPECT_EQ(model.State(0), -1);
  EXPECT_FALSE(model.Toggle(0));
  EXPECT_EQ(model.Count(), 1);
}

// One entry of each kind, as the catalogue would hold them: the kind each row names, its XML type
// and view, and which rows get a removal link and in which view its line acts.
TEST_F(AutorunsModelTest, EachRowKindNamedAndLinkedInItsView) {
  auto item = [](const char* file, int32_t type, const char* root, const char* key, const char* name,
                 uint8_t deleteCode, uint32_t view) {
    TAutorunItem i;
    i.FileName = file;
    i.ItemType = type;
    i.Root = root;
    i.Key = key;
    i.ValueName = name;
    i.Value = file;
    i.CfgParams.DeleteCode = deleteCode;
    i.View = view;
    // Each item gets the Run location whatever its root and key say, so the kind in the report has
    // to come from ItemType.
    i.LocationId = 10201;
    return i;
  };
  // Fills the catalogue directly; the planted registry values play no part because no refresh
  // follows. The files are numbered 1 to 7 so that the sorted view keeps the order of the rows
  // table below.
  cat.Items = {
      item("C:\\k\\1.exe", kAutorunRegValue, "HKEY_LOCAL_MACHINE", kRun, "native", 1, 0),
      item("C:\\k\\2.exe", kAutorunRegValue, "HKEY_LOCAL_MACHINE", kRun, "wow", 1, kKeyWow64_32Key),
      item("C:\\k\\3.exe", kAutorunListItem, "HKEY_LOCAL_MACHINE", kWinlogon, "Userinit", 11, 0),
      item("C:\\k\\4.exe", kAutorunMultiItem, "HKEY_LOCAL_MACHINE", kWinlogon, "Multi", 12, kKeyWow64_32Key),
      item("C:\\k\\5.exe", kAutorunShortcut, "C:\\Startup\\", "C:\\Startup\\5.lnk", "", 2, 0),
      item("C:\\k\\6.exe", kAutorunFile, "C:\\Startup\\", "C:\\Startup\\6.exe", "", 2, 0),
      item("C:\\k\\7.exe", kAutorunIniValue, "C:\\Windows\\win.ini", "windows", "run", 3, 0),
  };
  model.Filter(0, false);
  ASSERT_EQ(model.Count(), 7);
  std::vector<std::string> html, xml;
  model.AddToHTMLLog(html, false);
  model.AddToXMLLog(xml, false);
  ASSERT_EQ(html.size(), 11u);
  ASSERT_EQ(xml.size(), 9u);
  // An empty link means that the row must carry no script link. is64 is "1" just for registry
  // kinds in the native view: the 32-bit view gives "0", and so do shortcuts, files and ini
  // values.
  struct Row {
    const char* name;
    const char* kind;
    const char* type;
    const char* is64;
    std::string link;
  } rows[] = {
      {"native value", "$YTK0338", "REG", "1", HTMLRegValueLink("HKEY_LOCAL_MACHINE", kRun, "native")},
      {"32-bit value", "$YTK0338", "REG", "0",
       HTMLScriptLineLink(std::string(" RegKeyParamDel('HKEY_LOCAL_MACHINE','") + kRun + "','wow', KEY_WOW64_32KEY);",
                          0)},
      {"list element", "$YTK0338", "REG", "1", ""},
      {"multi-string element", "$YTK0338", "REG", "0", ""},
      {"shortcut", "$YTK1158", "LNK", "0", ""},
      {"startup file", "$YTK1114", "FILE", "0", ""},
      {"ini value", "$YTK1109 win.ini", "INI", "0", ""},
  };
  for (size_t i = 0; i < 7; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    // Two lines, table and header, precede the rows, so item 0 is html[2]. The XML has one opening
    // line, so there it is xml[1].
    const std::string& line = html[2 + i];
    EXPECT_NE(line.find(std::string("<TD>") + r.kind + "<TD>"), std::string::npos) << line;
    EXPECT_EQ(line.find("<TD>?<TD>"), std::string::npos) << line;
    if (r.link.empty()) {
      EXPECT_EQ(line.find("Javascript:"), std::string::npos) << line;
    } else {
      // The link has to close the line; a search anywhere in it would miss text added behind.
      EXPECT_TRUE(line.ends_with(r.link)) << line;
    }
    EXPECT_NE(xml[1 + i].find(std::string(" Type=\"") + r.type + "\" "), std::string::npos) << xml[1 + i];
    EXPECT_NE(xml[1 + i].find(std::string(" Is64=\"") + r.is64 + "\" "), std::string::npos) << xml[1 + i];
  }
  // A 32-bit value therefore gets a complete script line that names KEY_WOW64_32KEY. A link
  // without the view would point at the native value of that name.
  EXPECT_NE(rows[1].link.find("add_scr_line_q"), std::string::npos) << "the page's own function knows no view";
}

// Run values that hide behind a genuine "YtkUpd": a NUL at either end, blanks at either end, a
// name of blanks. Each gets its own row naming its own file, shows what its name holds, and its
// removal link and its deletion name it whole, so neither reaches the genuine value.
TEST_F(AutorunsModelTest, NamesHidingBehindAGenuineOneGetTheirOwnRowsAndLinks) {
  using namespace std::string_literals;
  // Clears the fixture's own Run values, so that the count below covers just the six planted here.
  TRegistry wipe;
  wipe.SetRootKey(kHkeyLocalMachine);
  ASSERT_TRUE(wipe.DeleteKey(kRun));
  struct Row {
    const char* what;
    // Names with a NUL need the s suffix: without it the text ends at the NUL, and "\0hidden"
    // would become an empty name. shown is the name as the page prints it, arg the same name
    // inside the link, where \x27 is a quote and \x23 a hash sign, so the NUL arrives as '#0'.
    std::string name, file, shown, arg;
  } rows[] = {
      {"genuine", "YtkUpd", "C:\\fx\\genuine.exe", "YtkUpd", "YtkUpd"},
      {"NUL at the end", "YtkUpd\0"s, "C:\\fx\\nul-end.exe", "YtkUpd&lt;U+0000&gt;", "YtkUpd\\x27\\x230\\x27"},
      {"NUL in front", "\0hidden"s, "C:\\fx\\nul-front.exe", "&lt;U+0000&gt;hidden", "\\x27\\x230\\x27hidden"},
      {"trailing blank", "YtkUpd ", "C:\\fx\\blank-end.exe", "YtkUpd ", "YtkUpd "},
      {"leading blank", " YtkUpd", "C:\\fx\\blank-front.exe", " YtkUpd", " YtkUpd"},
      {"blanks only", "  ", "C:\\fx\\blanks.exe", "  ", "  "},
  };
  for (const Row& r : rows) Put(kRun, r.name, r.file);
  model.SelectedId = 10201;
  model.RefreshList(false);
  // Six rows prove that no name was trimmed or cut into another, which would have merged entries.
  ASSERT_EQ(model.Count(), 6);
  std::vector<std::string> html;
  model.AddToHTMLLog(html, false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string* line = nullptr;
    for (const std::string& l : html)
      if (l.find(">" + r.file + "</a>") != std::string::npos) line = &l;
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->find("<TD>HKEY_LOCAL_MACHINE, Software\\Microsoft\\Windows\\CurrentVersion\\Run, " + r.shown + "<br>"),
              std::string::npos)
        << *line;
    EXPECT_TRUE(line->ends_with("add_scr_drk(\"HKEY_LOCAL_MACHINE\",\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion"
                                "\\\\Run\",\"" + r.arg + "\")'>$YTK7704</a>"))
        << *line;
  }
  // A 32-bit entry's line names its value whole too.
  EXPECT_EQ(HTMLRegValueLink("HKEY_LOCAL_MACHINE", kRun, "YtkUpd ", kKeyWow64_32Key),
            HTMLScriptLineLink(std::string(" RegKeyParamDel('HKEY_LOCAL_MACHINE','") + kRun + "','YtkUpd ', KEY_WOW64_32KEY);",
                               0));
  // Deleting each row takes its own value and leaves every other.
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    // Looked up by file on each pass, since every deletion shifts the view.
    int32_t at = Find(rows[i].file);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(model.Delete(at));
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKeyReadOnly(kRun));
    // Values up to i must be gone and later ones still there. With i = 1, rows 0 and 1 are deleted
    // and rows 2 to 5 remain; a deletion that trimmed or cut a name would hit the wrong one.
    for (size_t j = 0; j < std::size(rows); ++j) EXPECT_EQ(r.ValueExists(rows[j].name), j > i) << rows[j].what;
  }
}

}  // namespace
}  // namespace ytk
