// The Active Setup list on the in-memory registry: what is listed and in which order, the move
// to the "-" twin and back, a move onto a taken name, deletion, the report and the XML section.
#include "investigate/extensions/qActiveSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"

namespace ytk {
namespace {

// Components under this key count as enabled. The same path with "-" appended holds the disabled
// ones, so a record's BaseKey alone shows which side it is on.
const std::string kBase = kActiveSetupComponents;

// Seeds five top-level keys, of which three are listable: {A} and {B} enabled, {D} disabled.
// NoStub has no StubPath and Blank has only spaces in it, so both must stay out of every list.
class ActiveSetupTest : public ::testing::Test {
 protected:
  ActiveSetupTest() : prev_(SetDefaultRegistryApi(&mem)), list(sys) {
    InitLogSystem();
    fs.wow64.clear();  // one view: the in-memory registry has no 32-bit side
    Put(kBase + "\\{B}", "StubPath", "C:\\fx\\b.exe");
    // The subkey shows whether a move or a deletion handles the whole tree and not just the values
    // of the component's own key.
    Put(kBase + "\\{B}\\Sub", "x", "1");
    // Blanks surround both the key name and the path. The list shows them trimmed, while registry
    // operations still have to reach the key by its untrimmed name.
    Put(kBase + "\\ {A} ", "StubPath", "  C:\\fx\\a'<x>.exe  ");
    Put(kBase + "\\NoStub", "ComponentID", "nothing to run");
    Put(kBase + "\\Blank", "StubPath", "   ");
    Put(kBase + "-\\{D}", "StubPath", "C:\\fx\\d.exe");
    // Given in lower case although StubPath has "C:", so the match depends on the path being
    // lowered before it is looked up.
    sys.vouched = {"c:\\fx\\b.exe"};
    list.VersionTexts = [](const std::string& f, std::string& d, std::string& c) {
      if (f != "C:\\fx\\b.exe") return false;
      d = "B <setup>";
      c = "(c) B & co";
      return true;
    };
  }
  // The body runs before the members are destroyed, so the default registry stops pointing at mem
  // while mem still exists.
  ~ActiveSetupTest() override {
    SetDefaultRegistryApi(prev_);
    HtmlLinksEnabled = false;
  }
  // A failed ASSERT_TRUE leaves only this helper, not the calling test; the macro also needs the
  // function to return void.
  static void Put(const std::string& key, const std::string& name, const std::string& value) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString(name, value);
  }
  static bool Exists(const std::string& key) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    return r.KeyExists(key);
  }
  // Gives one "key=status" string per record in list order, for example "{D}=0", so a single
  // comparison checks content, order and state.
  std::vector<std::string> Keys() const {
    std::vector<std::string> r;
    for (const TActiveSetupInfo& i : list.Items) r.push_back(i.ComponentKey + "=" + std::to_string(list.GetStatus(i)));
    return r;
  }

  // Declaration order matters: mem must be built before prev_, whose initializer installs it, and
  // sys before list, which is constructed from it.
  MemRegistryApi mem;
  IRegistryApi* prev_;
  ytktest::FakePathEnv fs;
  ytktest::FakeManagerSystem sys;
  TASList list;
};

TEST_F(ActiveSetupTest, ListsComponentsWithAStubPathEnabledFirst) {
  list.Refresh();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"{A}=1", "{B}=1", "{D}=0"}));
  EXPECT_EQ(list.File(0), "C:\\fx\\a'<x>.exe");
  // -1 marks a file that is not vouched for and 0 one that is. QuarantineUnknown therefore copies
  // the files of {A} and {D} and skips {B}.
  EXPECT_EQ(list.CheckResult(0), -1);
  EXPECT_EQ(list.CheckResult(1), 0);
  EXPECT_EQ(list.Items[1].Descr, "B <setup>");
  EXPECT_EQ(list.Items[2].BaseKey, kBase + "-");
  list.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\fx\\a'<x>.exe|$YTK0970|Quarantine",
                                                  "C:\\fx\\d.exe|$YTK0970|Quarantine"}));
}

TEST_F(ActiveSetupTest, EnableDisableMoveTheKeyAndAnswerWhetherItMoved) {
  list.Refresh();
  // A reference into Items, so SetEnabled's update of BaseKey shows in the list at once. Refresh
  // refills the vector, so d and b must not be used after it.
  TActiveSetupInfo& d = list.Items[2];
  EXPECT_FALSE(list.SetEnabled(d, false)) << "already disabled";
  ASSERT_TRUE(list.SetEnabled(d, true));
  EXPECT_EQ(d.BaseKey, kBase);
  EXPECT_EQ(list.GetStatus(d), 1) << "shown enabled without a re-read";
  EXPECT_TRUE(Exists(kBase + "\\{D}"));
  EXPECT_FALSE(Exists(kBase + "-\\{D}"));

  // The twin already holds a key of that name: nothing moves and the record stays.
  Put(kBase + "-\\{B}", "StubPath", "C:\\other.exe");
  TActiveSetupInfo& b = list.Items[1];
  EXPECT_FALSE(list.SetEnabled(b, false));
  EXPECT_EQ(b.BaseKey, kBase);
  EXPECT_TRUE(Exists(kBase + "\\{B}\\Sub"));

  list.Refresh();
  // {B} appears twice because both sides now hold a key of that name, and the enabled side is
  // listed first.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"{A}=1", "{B}=1", "{D}=1", "{B}=0"}));
}

TEST_F(ActiveSetupTest, DeleteRemovesTheKeyWithItsSubkeys) {
  list.Refresh();
  ASSERT_TRUE(list.Delete(list.Items[1]));
  EXPECT_FALSE(Exists(kBase + "\\{B}"));
  EXPECT_TRUE(Exists(kBase)) << "the base key stays";
  TActiveSetupInfo blank;
  blank.BaseKey = kBase;
  blank.ComponentKey = "  ";
  EXPECT_FALSE(list.Delete(blank)) << "a blank name would be the base key itself";
  // The refused deletion must also leave the sibling components in place.
  EXPECT_TRUE(Exists(kBase + "\\ {A} "));
  list.Refresh();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"{A}=1", "{D}=0"}));
}

TEST_F(ActiveSetupTest, AComponentWithBlanksAroundItsKeyNameIsSwitchedAndDeletedByThatName) {
  list.Refresh();
  // The same record is switched off, switched on and deleted without a Refresh between, so it has
  // to keep leading to the untrimmed key after each move.
  TActiveSetupInfo& a = list.Items[0];
  ASSERT_EQ(a.ComponentKey, "{A}");
  ASSERT_TRUE(list.SetEnabled(a, false));
  EXPECT_TRUE(Exists(kBase + "-\\ {A} "));
  EXPECT_FALSE(Exists(kBase + "\\ {A} "));
  EXPECT_FALSE(Exists(kBase + "-\\{A}")) << "moved, not copied under the trimmed name";
  ASSERT_TRUE(list.SetEnabled(a, true));
  EXPECT_TRUE(Exists(kBase + "\\ {A} "));
  ASSERT_TRUE(list.Delete(a));
  EXPECT_FALSE(Exists(kBase + "\\ {A} "));
  list.Refresh();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"{B}=1", "{D}=0"}));
}

TEST_F(ActiveSetupTest, ReportAndXml) {
  list.Refresh();
  std::vector<std::string> html;
  list.AddToHTMLLog(html, true);
  // Six lines: an opening, the header, rows for {A} and {D}, the totals and a closing. {B} gets no
  // row because true leaves out vouched-for files, yet the totals still count it: 3 listed, 1
  // vouched for.
  ASSERT_EQ(html.size(), 6u);
  EXPECT_EQ(html[1],
            "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0307<TD align=center><b><font "
            "color=White>$YTK0581<TD align=center><b><font color=White>$YTK0852<TD align=center><b><font "
            "color=White>CLSID");
  EXPECT_EQ(html[2],
            "<TR bgColor=\"#ffc06d\"><TD><a href=\"\" title=\"&#36;YTK0676\">C:\\fx\\a&#39;&lt;x&gt;.exe</a>"
            "<TD>&nbsp;<TD>&nbsp;<TD>{A}<br><font size=-2> <a href='Javascript:add_scr_clsid(\"{A}\")'>$YTK7704</a>");
  EXPECT_EQ(html[4], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 3, $YTK0586 - 1");

  std::vector<std::string> xml;
  list.AddToXMLLog(xml, false);
  // With false nothing is filtered: the opening tag, three items and the closing tag make five.
  ASSERT_EQ(xml.size(), 5u);
  EXPECT_EQ(xml[0], " <ActiveSetup>");
  EXPECT_EQ(xml[2],
            "  <ITEM File=\"C:\\fx\\b.exe\" CheckResult=\"0\" Enabled=\"1\" RegKey=\"Software\\Microsoft\\Active "
            "Setup\\Installed Components\" CLSID=\"{B}\" Descr=\"B &lt;setup&gt;\" LegalCopyright=\"(c) B &amp; co\" "
            "  />");
  EXPECT_EQ(xml[3],
            "  <ITEM File=\"C:\\fx\\d.exe\" CheckResult=\"-1\" Enabled=\"0\" RegKey=\"Software\\Microsoft\\Active "
            "Setup\\Installed Components-\" CLSID=\"{D}\" Descr=\"\" LegalCopyright=\"\"   />");
  EXPECT_EQ(xml[4], " </ActiveSetup>");
  // Emptied first so that the next size counts the second call alone: two tags plus {A} and {D}.
  xml.clear();
  list.AddToXMLLog(xml, true);
  EXPECT_EQ(xml.size(), 4u) << "the vouched-for component is left out";
}

}  // namespace
}  // namespace ytk
