// The services list over the Services key of the in-memory registry: judging, the refused and
// the allowed deletions, the report table with its service links, the XML section and its name.
#include "investigate/syscheck/uServiceView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// Lays out five entries under the Services key and runs the model over them, with the service
// control manager replaced by callbacks. The names with a quote, a slash and a single blank are
// there for the deletion and escaping checks.
class ServiceModelTest : public ::testing::Test {
 protected:
  ServiceModelTest()
      : prev_(SetDefaultRegistryApi(&mem)),
        manager(mem, [](const std::string&, int) { return std::string(); }),
        model(manager, sys) {
    InitLogSystem();
    Service("Good", 16, "C:\\fx\\good.exe", "Good one");
    Service("evil\"svc", 16, "C:\\fx\\evil.exe", "<Evil>", "grp");
    Service("drv", 1, "C:\\fx\\d.sys", "Driver");
    Service("a/b", 16, "C:\\fx\\slash.exe", "Slash");
    Service(" ", 16, "C:\\fx\\blank.exe", "Blank");
    // The files that exist on the fake system, in lower case although the image paths are not.
    // Only good.exe is vouched for as well.
    sys.files = {"c:\\fx\\good.exe", "c:\\fx\\evil.exe", "c:\\fx\\d.sys", "c:\\fx\\slash.exe", "c:\\fx\\blank.exe"};
    sys.vouched = {"c:\\fx\\good.exe"};
    model.ByRegistry = true;
    // Stands in for deletion by the service control manager: it notes the name and returns
    // scmAnswer, false unless a test changes it, and removes no key. An empty asked list therefore
    // proves that a refusal came earlier.
    model.ScmDelete = [this](const std::string& n) {
      asked.push_back(n);
      return scmAnswer;
    };
  }
  ~ServiceModelTest() override {
    SetDefaultRegistryApi(prev_);
    // A switch outside the fixture that some tests turn on; without the reset the tests that run
    // later would get links in their pages.
    HtmlLinksEnabled = false;
  }
  static void Service(const std::string& name, int32_t type, const std::string& image, const std::string& display,
                      const std::string& group = "") {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(std::string(kServicesRegistryKey) + "\\" + name, true));
    r.WriteInteger("Type", type);
    r.WriteExpandString("ImagePath", image);
    r.WriteString("DisplayName", display);
    if (!group.empty()) r.WriteString("Group", group);
    // Gives each service a subkey, so deleting one has to cope with a key that is not empty. The
    // service's own key is open at this point, and the leading backslash starts the path from the
    // root key instead.
    ASSERT_TRUE(r.OpenKey("\\" + std::string(kServicesRegistryKey) + "\\" + name + "\\Parameters", true));
  }
  static bool Exists(const std::string& name) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    return r.KeyExists(std::string(kServicesRegistryKey) + "\\" + name);
  }
  // The index fits the list as it is now. Delete reads the list again, so look the index up anew
  // before each call.
  int32_t Find(const std::string& name) const {
    for (int32_t i = 0; i < model.Count(); ++i)
      if (manager.Services[i].Name == name) return i;
    return -1;
  }

  // mem has to come before prev_, which makes it the default registry, and before manager, which
  // reads from it. model is built last from manager and sys.
  MemRegistryApi mem;
  IRegistryApi* prev_;
  ytktest::FakePathEnv fs;
  ytktest::FakeManagerSystem sys;
  TServiceManager manager;
  TServiceModel model;
  std::vector<std::string> asked;
  bool scmAnswer = false;
};

TEST_F(ServiceModelTest, DeletionIsRefusedForVouchedForFilesAndNamesOfNoSingleKey) {
  model.RefreshList();
  ASSERT_EQ(model.Count(), 4);  // the driver is not a service
  struct Case {
    const char* name;
    TServiceModel::TDeleteAnswer answer;
  } refused[] = {
      {"Good", TServiceModel::TDeleteAnswer::kVouchedFor},
      {"a/b", TServiceModel::TDeleteAnswer::kBadName},
      {" ", TServiceModel::TDeleteAnswer::kBadName},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const int32_t i = Find(c.name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(model.Delete(i), c.answer);
    EXPECT_TRUE(Exists(c.name));
  }
  EXPECT_TRUE(asked.empty()) << "nothing reached the service control manager";
  // Count() is one past the last index, the smallest one that names no item.
  EXPECT_EQ(model.Delete(model.Count()), TServiceModel::TDeleteAnswer::kNoItem);
  // Joined to the Services path, "x\y" would mean a subkey of x and an empty name the Services key
  // itself, so neither names a single service's key.
  EXPECT_FALSE(TServiceModel::DeletableName("x\\y"));
  EXPECT_FALSE(TServiceModel::DeletableName(""));
  EXPECT_TRUE(TServiceModel::DeletableName("evil\"svc"));

  // A failed deletion by the service control manager still removes the service's own key.
  EXPECT_EQ(model.Delete(Find("evil\"svc")), TServiceModel::TDeleteAnswer::kKeyOnly);
  EXPECT_EQ(asked, std::vector<std::string>{"evil\"svc"});
  EXPECT_FALSE(Exists("evil\"svc"));
  EXPECT_TRUE(Exists("Good") && Exists("drv"));
  EXPECT_EQ(Find("evil\"svc"), -1) << "the list was read again";
  scmAnswer = true;
  // Refused even though the service control manager would now agree, so the name check does not
  // depend on its answer.
  EXPECT_EQ(model.Delete(Find("a/b")), TServiceModel::TDeleteAnswer::kBadName);
}

TEST_F(ServiceModelTest, ReportTableCountsHiddenEntriesAndEscapesNames) {
  model.RefreshList();
  HtmlLinksEnabled = true;
  std::vector<std::string> html;
  model.AddToHTMLLog(html, true, false);
  ASSERT_EQ(html.size(), 7u);  // table, header, three rows, footer, end
  EXPECT_EQ(html[1],
            "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0998<TD align=center><b><font "
            "color=White>$YTK0581<TD align=center><b><font color=White>$YTK1051<TD align=center><b><font "
            "color=White>$YTK1109<TD align=center><b><font color=White>$YTK0199<TD align=center><b><font "
            "color=White>$YTK0245");
  const int32_t evil = Find("evil\"svc");
  ASSERT_GE(evil, 0);
  std::string row;
  for (const std::string& l : html)
    if (l.find("evil.exe") != std::string::npos) row = l;
  EXPECT_EQ(row.substr(0, 50), "<TR bgColor=\"#ffc06d\"><TD>evil&quot;svc<br><font s");
  // The same name is escaped in two ways: &quot; in the page text, but \x22 inside the script
  // argument, where a plain quote would end the string.
  EXPECT_NE(row.find("add_scr_s1(\"evil\\x22svc\")"), std::string::npos) << row;
  EXPECT_NE(row.find("<TD>&lt;Evil&gt;<TD>?<TD><a title=\""), std::string::npos) << row;
  EXPECT_NE(row.find("\" href=\"\">C:\\fx\\evil.exe</a>"), std::string::npos) << row;
  EXPECT_TRUE(row.ends_with("<TD>grp<TD>&nbsp;")) << row;
  // Each table of the page sums up what it lists: services, then drivers, not "services and
  // drivers"; the drivers' first column is the driver's.
  EXPECT_EQ(html[5], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK1001 - 4, $YTK0586 - 1");
  // The list is not read again, so it still holds the services; only the heading and the footer
  // text follow the new Kind here.
  model.Kind = 1;
  html.clear();
  model.AddToHTMLLog(html, false, true);
  ASSERT_GE(html.size(), 2u);
  EXPECT_EQ(html[1].find("<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK1603<TD"), 0u) << html[1];
  EXPECT_EQ(html[html.size() - 2].find("<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0237 - "), 0u) << html[html.size() - 2];
}

// The image path of a service is a command line or a kernel path; its row's file links name the
// file the path resolves to, the one the row's facts describe.
TEST_F(ServiceModelTest, FileLinksNameTheResolvedFile) {
  struct Row {
    const char* name;
    int32_t type;
    const char* image;
    const char* file;
  } rows[] = {
      {"QuotedArgs", 16, "\"C:\\Program Files\\V\\svc.exe\" -k netsvcs", "C:\\Program Files\\V\\svc.exe"},
      {"PlainArgs", 16, "C:\\fx\\plain.exe /service", "C:\\fx\\plain.exe"},
      {"KernelPath", 1, "\\SystemRoot\\System32\\drivers\\k.sys", "C:\\Windows\\System32\\drivers\\k.sys"},
      {"SystemRelative", 1, "System32\\drivers\\r.sys", "C:\\Windows\\System32\\drivers\\r.sys"},
  };
  for (const Row& r : rows) {
    Service(r.name, r.type, r.image, r.name);
    // The file has to exist for the path to be resolved to it: arguments are cut off, quotes
    // removed, and the \SystemRoot and System32 forms placed under C:\Windows.
    fs.AddFile(r.file);
  }
  HtmlLinksEnabled = true;
  // Lists services and drivers together, since the rows above have both types.
  model.Kind = 2;
  model.RefreshList();
  std::vector<std::string> html;
  model.AddToHTMLLog(html, false, false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t i = Find(r.name);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(SameText(model.File(i), r.file)) << model.File(i);
    std::string line;
    for (const std::string& l : html)
      if (l.find(std::string("<TD>") + r.name + "<br>") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    const std::string arg = ScriptLinkArg(model.File(i));
    for (const char* f : {"add_scr_k", "add_scr_d", "add_scr_db"})
      EXPECT_NE(line.find(std::string(f) + "(\"" + arg + "\""), std::string::npos) << f << "\n" << line;
    // The closing quote makes this match only a whole argument. For PlainArgs it would find a link
    // to "C:\fx\plain.exe /service", which is a command line and no file.
    EXPECT_EQ(line.find(ScriptLinkArg(r.image) + "\""), std::string::npos) << "the image path itself";
  }
}

TEST_F(ServiceModelTest, XmlSectionIsNamedByTheKind) {
  struct Case {
    int32_t kind;
    const char* tag;
    size_t items;
  } cases[] = {{0, "Service", 4}, {1, "Drivers", 1}, {2, "Drivers", 5}};
  // Kind 0 lists the four services, 1 the single driver and 2 all five. Only kind 0 names the
  // section Service, and the two extra lines are its opening and closing tags.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    model.Kind = c.kind;
    model.RefreshList();
    std::vector<std::string> xml;
    model.AddToXMLLog(xml, false);
    ASSERT_EQ(xml.size(), c.items + 2);
    EXPECT_EQ(xml.front(), std::string(" <") + c.tag + ">");
    EXPECT_EQ(xml.back(), std::string(" </") + c.tag + ">");
  }
  model.Kind = 1;
  model.RefreshList();
  std::vector<std::string> xml;
  model.AddToXMLLog(xml, false);
  EXPECT_EQ(xml[1], "  <ITEM File=\"C:\\fx\\d.sys\" Name=\"drv\" CheckResult=\"-1\" Type=\"1\" State=\"0\"   />");
}

TEST_F(ServiceModelTest, QuarantineTakesWhatIsNotVouchedFor) {
  // Set before the refresh so that the copies come in name order: the blank name, then a/b, then
  // evil"svc. Good is left out as vouched for, and the driver is not in this list.
  model.SortColumn = 0;
  model.RefreshList();
  model.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\fx\\blank.exe|$YTK0977|Quarantine",
                                                  "C:\\fx\\slash.exe|$YTK0977|Quarantine",
                                                  "C:\\fx\\evil.exe|$YTK0977|Quarantine"}));
}

// The report's list of active services also holds those stopped that start with Windows (a
// service malware set to run at the next start); a stopped one started only when asked stays
// out, and so does every stopped one where the window asks for the active ones alone.
TEST_F(ServiceModelTest, TheReportListsServicesThatStartWithWindowsWhetherRunningOrNot) {
  // Start values as Windows defines them: 0 boot, 2 automatic, 3 on demand, 4 disabled. Only 0 and
  // 2 start with Windows, so StoppedBoot has to be kept as well as StoppedAuto.
  for (const auto& [name, start] : {std::pair<const char*, int>{"Running", 2},
                                    {"StoppedAuto", 2},
                                    {"StoppedBoot", 0},
                                    {"StoppedManual", 3},
                                    {"StoppedOff", 4}}) {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(std::string(kServicesRegistryKey) + "\\" + name, true));
    r.WriteInteger("Start", start);
  }
  model.ByRegistry = false;
  // Keeps the order in which the entries were loaded, which the comparisons below depend on.
  model.SortColumn = -1;
  // Answers like the service control manager: state 0 gives the running service, another state the
  // stopped ones. It replaces manager.Services on each call, so the model has to keep the running
  // entries itself while it loads the stopped. NoKey has no registry key, hence no Start value,
  // and must be dropped.
  model.ScmLoad = [this](int, int state) {
    manager.Services.clear();
    for (const char* n :
         state == 0 ? std::vector<const char*>{"Running"}
                    : std::vector<const char*>{"StoppedAuto", "StoppedManual", "StoppedBoot", "StoppedOff", "NoKey"}) {
      TServiceInfo s;
      s.Name = n;
      manager.Services.push_back(s);
    }
  };
  auto names = [this] {
    std::vector<std::string> out;
    for (const TServiceInfo& s : manager.Services) out.push_back(s.Name);
    return out;
  };
  model.RefreshList();
  // WithStoppedAutoStart is still off here, so no stopped service may appear, not even one that
  // starts automatically.
  EXPECT_EQ(names(), (std::vector<std::string>{"Running"}));
  model.WithStoppedAutoStart = true;
  model.RefreshList();
  EXPECT_EQ(names(), (std::vector<std::string>{"Running", "StoppedAuto", "StoppedBoot"}));
}

}  // namespace
}  // namespace ytk
