// The system-check report with the machine's facts, the managers and the wizards given by the
// test: the page and XML with sections off and on, the script entry's bits, stops, the
// suspicious files and the archive read back by another reader.
#include "investigate/syscheck/uSysCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/MarkingDictionary.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {
namespace {

// The nineteen low bits set, 0x7FFFF, passed as the section mask of ExecuteSysCheckScript where a
// test wants the whole report.
constexpr uint32_t kAllSections = (1u << 19) - 1;

// A manager that writes one row and one item, and records what it was asked.
class FakeSection : public TReportSection {
 public:
  // The vector is held by reference, so it must outlive the section. The fixture's own list does,
  // and one list shared by several sections keeps the order of calls across them.
  FakeSection(std::string name, std::vector<std::string>& calls, std::function<void()> onRefresh)
      : name_(std::move(name)), calls_(calls), onRefresh_(std::move(onRefresh)) {}
  // The call is recorded before the hook runs, so a hook that sets the stop flag still leaves its
  // "refresh" entry in the list.
  void RefreshList() override {
    calls_.push_back(name_ + " refresh");
    if (onRefresh_) onRefresh_();
  }
  // The filter flag is recorded as 1 or 0, which lets a test compare whole call lists. The row
  // takes its links from the real HTMLFileActionLinks, so it also shows whether links were
  // enabled: without them it is just "<TABLE>Autoruns</TABLE>".
  void AddToHTMLLog(std::vector<std::string>& list, bool only) override {
    calls_.push_back(name_ + " html " + (only ? "1" : "0"));
    list.push_back("<TABLE>" + name_ + HTMLFileActionLinks("C:\\" + name_ + ".exe", nullptr, "32") + "</TABLE>");
  }
  void AddToXMLLog(std::vector<std::string>& list, bool only) override {
    calls_.push_back(name_ + " xml " + (only ? "1" : "0"));
    list.push_back(" <" + name_ + "/>");
  }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
  std::function<void()> onRefresh_;
};

// Replaces the hooks of the global SysCheckHost with fakes fed from the members below, so a test
// sets members, runs a report and then reads the recorded calls, log lines and files. The report
// also works on global and per-thread state, which is why setup and teardown both reset it.
class SysCheckTest : public ::testing::Test {
 protected:
  // The host is copied before any hook is replaced. A copy taken later would hold lambdas that
  // point into a fixture already destroyed.
  SysCheckTest() : saved_(SysCheckHost()) {
    InitLogSystem();
    DebugMode = true;
    ThreadCtx().Logger->SetOnDebugLog([this](const std::string& t) { debug.push_back(t); });
    ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t) { log.push_back(t); });
    // One line carries markup and the other a translation key, both as machine text.
    // AllSectionsOff expects the first escaped and the second with its dollar sign written as
    // &#36;.
    ThreadCtx().Logger->SetOnLogList([](std::vector<std::string>& l) {
      l.push_back("Scan of C:\\<x>");
      l.push_back("$YTK0018 from the machine");
    });
    Ctx().VirFileList = std::make_unique<TVirFileList>();
    Ctx().XMLLogger.Clear();
    TSysCheckHost& h = SysCheckHost();
    // Returns a copy of the member at the time of the call, so what a test changes in machine just
    // before a run is what that run sees.
    h.Machine = [this] { return machine; };
    {
      TSysCheckMachine& m = machine;
      m.LogDate = "05.03.2014 10:11:12";
      m.WinDir = "C:\\Windows\\";
      m.MajorVersion = 6;
      m.MinorVersion = 1;
      m.BuildNumber = 7601;
      // The quotes here and the ampersand in ProfileDir are deliberate: kRoot holds their escaped
      // forms.
      m.ProductName = "Windows 7 \"Pro\"";
      m.CSDVersion = "Service Pack 1";
      m.ProfileDir = "C:\\Users\\a&b";
      m.Session = "Console";
      m.Domain = "WORKGROUP";
      m.Is64BitWindows = true;
      m.IsAdmin = true;
      m.MainDBDate = "04.03.2014 00:00:00";
      m.CompHash = "ABC";
      m.IP = "10.0.0.1";
    }
    // A null result stands for a section this build does not have. The report then logs "not
    // available in this build" and goes on, so a test gets only the sections it names in built.
    h.NewSection = [this](TSysCheckSection id, const TSysCheckOptions&) -> std::unique_ptr<TReportSection> {
      // The hook gets an id while the tests work with names, so the program's own section table
      // translates between them. Indexing onRefresh adds an empty function for a name without a
      // hook, which RefreshList checks for before calling.
      for (const TSysCheckSectionRow& r : SysCheckSections())
        if (r.Id == id && built.count(r.Name))
          return std::make_unique<FakeSection>(r.Name, calls, onRefresh[r.Name]);
      return nullptr;
    };
    // Stands in for a wizard by leaving one item in the XML logger under its own section name, and
    // records which database it was asked for.
    h.RunWizard = [this](const std::string& db, const THostCommandHandler&, const TSetupTextHandler&) {
      calls.push_back("wizard " + db);
      Ctx().XMLLogger.AddLine("WIZARD-" + db, "<ITEM Id=\"1\"/>");
    };
    h.ProcessMessages = [] {};
    // Kept as text such as "16/16", so both the highest step and the final reset to "0/16" can be
    // checked.
    h.ProgressBar = [this](int32_t pos, int32_t max) { bar.push_back(std::to_string(pos) + "/" + std::to_string(max)); };
    h.Facts = [this]() -> TFileFactsSource* { return &facts; };
    file = dir.File("r.htm");
  }
  // A failed ASSERT leaves a test before its own resets, so the globals are put back here as well.
  // Translate matters most: it points to a dictionary local to the test, which is gone by now.
  ~SysCheckTest() override {
    SysCheckHost() = saved_;
    DebugMode = false;
    ThreadCtx().StopFlag = 0;
    SysCheckSaveIPToLog = false;
    XMLBase64Mode = false;
    ThreadCtx().Translate = nullptr;
    HtmlLinksEnabled = false;
    Ctx().VirFileList.reset();
    Ctx().XMLLogger.Clear();
    InitLogSystem();
  }
  // Clears sixteen switches. Share is not among them; the test that needs the shares turns it on
  // itself.
  static TSysCheckOptions AllOff() {
    TSysCheckOptions o;
    o.Process = o.Service = o.KernelModules = o.Autorun = o.SPI = o.OpenPorts = o.IEExt = o.ExplorerExt = false;
    o.PrintExt = o.TaskScheduler = o.Hosts = o.Protocols = o.DPF = o.CPL = o.AS = o.ExtCheck = false;
    return o;
  }
  // Text that ends with a line break can leave an empty last piece, which is dropped so that sizes
  // count real lines: "a\r\nb\r\n" gives two. Only one such piece goes, so an extra blank line at
  // the end would still be noticed.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> r = SplitText(text, "\r\n");
    if (!r.empty() && r.back().empty()) r.pop_back();
    return r;
  }
  // EXPECT is used because ASSERT cannot return from a function with a result. A file that cannot
  // be read marks the test as failed and the test goes on.
  std::string Read(const std::string& f) {
    std::string b;
    EXPECT_TRUE(ytktest::ReadFileBytes(f, b)) << f;
    return b;
  }
  bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  ytktest::TempDir dir;
  TSysCheckMachine machine;
  std::string file;
  std::vector<std::string> debug, log, calls, bar;
  // Names of the sections NewSection will build. Empty by default, so a test that fills nothing
  // gets none.
  std::set<std::string> built;
  // Optional action per section name, run inside its refresh; this is how a test acts in the
  // middle of a report.
  std::map<std::string, std::function<void()>> onRefresh;
  ytktest::FakeFileFacts facts;

 private:
  TSysCheckHost saved_;
};

// The root tag for the default machine, left open on purpose: tests append either "  >" or the IP
// attribute and the bracket. The values are in escaped form, for example "a&b" as "a&amp;b".
const char kRoot[] =
    "<YTK Version=\"4.43\" LogDate=\"05.03.2014 10:11:12\" WinDir=\"C:\\Windows\\\" OS_MjVer=\"6\" OS_MiVer=\"1\" "
    "OS_Build=\"7601\" OS_ProductName=\"Windows 7 &quot;Pro&quot;\" BootMode=\"0\" OS_CSDV=\"Service Pack 1\" "
    "ProfileDir=\"C:\\Users\\a&amp;b\" Session=\"Console\" Domain=\"WORKGROUP\" IsWow64=\"True\" IsAdmin=\"True\" "
    "Base64Mode=\"False\" IsSRDisabled=\"False\" MainDBDate=\"04.03.2014 00:00:00\" CompHash=\"ABC\"";

TEST_F(SysCheckTest, AllSectionsOff) {
  // An entry already waiting in the XML logger must come out as a section of its own even when the
  // report's switches are off.
  Ctx().XMLLogger.AddLine("KEYLOGGER", "<ITEM a=\"1\"/>");
  WriteSysCheckReport(AllOff(), file, true, nullptr, nullptr);
  const std::vector<std::string> xml = Lines(Read(dir.File("r.xml")));
  // The six lines are the declaration, the root, the KEYLOGGER opening, its item, its closing and
  // the root's end.
  ASSERT_EQ(xml.size(), 6u);
  EXPECT_EQ(xml[0], "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>");
  EXPECT_EQ(xml[1], std::string(kRoot) + "  >");
  EXPECT_EQ(xml[2], " <KEYLOGGER>");
  EXPECT_EQ(xml[5], "</YTK>");

  const std::vector<std::string> page = Lines(Read(file));
  // The expected head is put together from the same shared pieces the program offers, so this part
  // checks their order and presence rather than their wording.
  std::vector<std::string> want = ReportPageHead(1251);
  want.insert(want.end(), ReportScript.begin(), ReportScript.end());
  want.push_back("<BODY bgColor=\"#ffdfb7\">");
  want.push_back("<H1 align=center>$YTK0870</H1>");
  want.push_back(HtmlReportVersionLine());
  want.push_back("<H2 align=center>$YTK1598</H2>");
  // Must stop the test on a short page, since the next line takes want.size() lines from its
  // start.
  ASSERT_GT(page.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + want.size()), want);
  const std::vector<std::string> tail(page.end() - 12, page.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      // No suspicious file: the table says so rather than stopping at its header.
                      "<TR bgColor=\"#00CC66\"><TD colspan=3>$YTK8355", "</TABLE>", "<BR><HR></B></I>",
                      // The log wraps at the page's edge.
                      "<PRE style=\"white-space:pre-wrap;word-wrap:break-word\">",
                      // The log is machine text: escaped, its keys not expanded.
                      "Scan of C:\\&lt;x&gt;", "&#36;YTK0018 from the machine", "<br> $YTK0323", "<br>",
                      "<b>$YTK0352</b><form name=\"ScriptForm\"> <textarea rows=10 cols=80 name=\"CureScript\">"
                      "</textarea></form>",
                      "$YTK0216:<br>" + RecommendedActions(),
                      "<b>$YTK1040</b><form name=\"FilesForm\"> <textarea rows=10 cols=80 name=\"FileList\">"
                      "</textarea></form>",
                      "</BODY></HTML>"}));
  // AllOff leaves ZipArchive at its default, so no archive may appear.
  EXPECT_FALSE(ytktest::FileExists(dir.File("r.zip")));
  EXPECT_EQ(Ctx().LastXMLReport, Read(dir.File("r.xml")));
  // The run was asked for the script and its links; the global switch must be off again
  // afterwards.
  EXPECT_FALSE(HtmlLinksEnabled);
  EXPECT_TRUE(Has(debug, "SysCheck: Save HTML log (ASCII)"));
}

// A report written without administrator rights says so under its title: its lists may hold
// less than the machine does.
TEST_F(SysCheckTest, AReportWithoutAdministratorRightsSaysSoAtTheTop) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin ? "administrator" : "no administrator");
    machine.IsAdmin = admin;
    WriteSysCheckReport(AllOff(), file, false, nullptr, nullptr);
    const std::vector<std::string> page = Lines(Read(file));
    auto at = std::find(page.begin(), page.end(), HtmlReportVersionLine());
    ASSERT_NE(at, page.end());
    ++at;
    ASSERT_NE(at, page.end());
    // Compares two truths: the line under the version line is the notice exactly when the user is
    // not an administrator. The count below then rules out a second copy elsewhere in the page.
    EXPECT_EQ(*at == HtmlNoAdminNotice, !admin) << *at;
    EXPECT_EQ(std::count(page.begin(), page.end(), std::string(HtmlNoAdminNotice)), admin ? 0 : 1);
    EXPECT_NE(Read(dir.File("r.xml")).find(admin ? "IsAdmin=\"True\"" : "IsAdmin=\"False\""), std::string::npos);
  }
}

TEST_F(SysCheckTest, SectionsInOrderUnbuiltOnesLogAndStep) {
  // Only three sections exist here, so the other names in the table take the null path of
  // NewSection.
  built = {"Autoruns", "Hosts", "NetShares"};
  TSysCheckOptions o;
  o.Share = true;
  o.ExtCheck = false;
  ThreadCtx().Progress = std::make_unique<TqProgress>();
  SysCheckSaveIPToLog = true;
  WriteSysCheckReport(o, file, false, nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"Autoruns refresh", "Autoruns html 1", "Autoruns xml 1", "Hosts refresh",
                                             "Hosts html 1", "Hosts xml 1", "NetShares refresh", "NetShares html 1",
                                             "NetShares xml 1"}));
  for (const char* name : {"Process", "KernelObjects", "Service", "BHOManager", "SPI", "ProtocolManager"})
    EXPECT_TRUE(Has(debug, std::string("SysCheck: ") + name + " not available in this build")) << name;
  // Sections that could not be built still count as steps: three were built, yet the bar reaches
  // 16/16 and the position 1600. The last bar entry is the reset.
  EXPECT_EQ(ThreadCtx().Progress->Position, 1600);
  EXPECT_EQ(bar.back(), "0/16");
  EXPECT_TRUE(Has(bar, "16/16"));
  const std::vector<std::string> page = Lines(Read(file));
  // The title comes before the table; without the script there are no links and no boxes.
  auto at = std::find(page.begin(), page.end(), "<H2 align=center>$YTK0038</H2>");
  ASSERT_NE(at, page.end());
  EXPECT_EQ(*(at + 1), "<TABLE>Autoruns</TABLE>");
  // The fake rows ask for action links, so their absence shows that the links were really switched
  // off and not merely unused.
  for (const std::string& l : page) {
    EXPECT_EQ(l.find("Javascript:"), std::string::npos) << l;
    EXPECT_EQ(l.find("<script"), std::string::npos) << l;
    EXPECT_EQ(l.find("<form"), std::string::npos) << l;
  }
  const std::vector<std::string> xml = Lines(Read(dir.File("r.xml")));
  // The address goes into the root only because SysCheckSaveIPToLog was set; AllSectionsOff, which
  // leaves it off, expects the tag to end right after CompHash.
  EXPECT_EQ(xml[1], std::string(kRoot) + "  IP=\"10.0.0.1\" >");
  EXPECT_EQ(xml[2], " <Autoruns/>");
}

TEST_F(SysCheckTest, StopBeforeASectionLeavesNoFiles) {
  built = {"Autoruns", "Hosts"};
  // The stop arrives while Autoruns refreshes. That section still writes its page and XML parts,
  // and the flag takes effect before Hosts, which is why no Hosts call is expected.
  onRefresh["Autoruns"] = [] { ThreadCtx().StopFlag = 1; };
  TSysCheckOptions o;
  o.ZipArchive = true;
  // An older page at the name stays, and is not this run's: the dialog must not open it.
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "older page"));
  EXPECT_FALSE(WriteSysCheckReport(o, file, true, nullptr, nullptr));
  EXPECT_EQ(calls, (std::vector<std::string>{"Autoruns refresh", "Autoruns html 1", "Autoruns xml 1"}));
  EXPECT_EQ(Read(file), "older page");
  // The older page has to go, or the check after the second run could not tell a leftover from a
  // page newly written.
  std::remove(file.c_str());
  EXPECT_FALSE(ytktest::FileExists(dir.File("r.xml")));
  EXPECT_FALSE(ytktest::FileExists(dir.File("r.zip")));
  EXPECT_FALSE(HtmlLinksEnabled);
  EXPECT_EQ(bar.back(), "0/16");
  EXPECT_TRUE(Has(debug, "SysCheck: Emergency stop !"));
  // A stop still set: the next report writes nothing and says so.
  log.clear();
  ExecuteSysCheckScript(file, kAllSections, false, 1, nullptr, nullptr);
  EXPECT_FALSE(ytktest::FileExists(file));
  EXPECT_TRUE(Has(log, "$YTK3115"));  // not written: a stop was requested
}

TEST_F(SysCheckTest, ScriptEntryBits) {
  built = {"Autoruns"};
  // The third to fifth columns say which files must exist afterwards. In the parameter, 8 is bit
  // 3, 16 is bit 4 and 32 is bit 5; bit 0 is set in all four rows.
  struct Row {
    const char* name;
    uint32_t params;
    bool page, xml, zip;
  } rows[] = {
      {"defaults", 1, true, true, true},
      {"bit 3: no page", 1 | 8, false, true, true},
      {"bits 3 and 4: only the archive", 1 | 8 | 16, false, false, true},
      {"bit 5: no archive", 1 | 32, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear();
    ExecuteSysCheckScript(file, kAllSections, false, r.params, nullptr, nullptr);
    EXPECT_EQ(ytktest::FileExists(file), r.page);
    EXPECT_EQ(ytktest::FileExists(dir.File("r.xml")), r.xml);
    EXPECT_EQ(ytktest::FileExists(dir.File("r.zip")), r.zip);
    // Every section and both wizards, the shares included.
    EXPECT_TRUE(Has(debug, "SysCheck: NetShares not available in this build"));
    EXPECT_TRUE(Has(calls, "wizard ESC"));
    EXPECT_TRUE(Has(calls, "wizard NET"));
    EXPECT_TRUE(Has(calls, "Autoruns html 1")) << "bit 0 leaves the vouched-for items out";
    // Each row must start without files, or a page left by "defaults" would make "no page" fail.
    std::remove(file.c_str());
    std::remove(dir.File("r.xml").c_str());
    std::remove(dir.File("r.zip").c_str());
  }
}

TEST_F(SysCheckTest, ScriptEntryEncodingsAndFilterModes) {
  built = {"Autoruns"};
  // The UTF-8 byte order mark, expected in front of whichever file was asked for in UTF-8 and
  // absent from the other.
  const std::string bom = "\xEF\xBB\xBF";
  // Bit 6: a UTF-8 page with the UTF-8 head; the filter mode goes to 10 (as the good-files box).
  ExecuteSysCheckScript(file, 1u << 4, false, 64, nullptr, nullptr);
  std::string page = Read(file);
  EXPECT_TRUE(page.starts_with(bom + "<HTML>\r\n<HEAD>\r\n <META http-equiv=Content-Type content=\"text/html; "
                                     "charset=utf-8\">"))
      << page.substr(0, 80);
  // Bit 6 changes the page alone; the XML keeps the system's code page.
  EXPECT_TRUE(Read(dir.File("r.xml")).starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"));
  EXPECT_TRUE(Has(calls, "Autoruns xml 0"));
  calls.clear();
  // Bit 7: a UTF-8 XML; bits 1 and 2 choose all or only the suspicious items.
  ExecuteSysCheckScript(file, 1u << 4, false, 1 | 2 | 128, nullptr, nullptr);
  EXPECT_TRUE(Read(dir.File("r.xml")).starts_with(bom + "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"));
  EXPECT_FALSE(Read(file).starts_with(bom));
  // The parameter is 131, that is bits 0, 1 and 7: the page is filtered and the XML is not.
  // Comparing the whole list also shows that this mask runs no wizard.
  EXPECT_EQ(calls, (std::vector<std::string>{"Autoruns refresh", "Autoruns html 1", "Autoruns xml 0"}));
  calls.clear();
  ExecuteSysCheckScript(file, 1u << 4, false, 4, nullptr, nullptr);
  // With only bit 2 set the two swap: the page takes all items and the XML is filtered.
  EXPECT_EQ(calls, (std::vector<std::string>{"Autoruns refresh", "Autoruns html 0", "Autoruns xml 1"}));
}

TEST_F(SysCheckTest, SuspiciousFiles) {
  TSysCheckOptions o = AllOff();
  Ctx().VirFileList->Add("C:\\v<1>.exe", "Virus.X", 1, 0);
  WriteSysCheckReport(o, file, true, nullptr, nullptr);
  std::vector<std::string> xml = Lines(Read(dir.File("r.xml")));
  // The first two lines, declaration and root, are skipped. The section is opened because the list
  // is not empty, though its only entry has kind 1 and gives no item.
  EXPECT_EQ(std::vector<std::string>(xml.begin() + 2, xml.end()),
            (std::vector<std::string>{" <SuspFiles>", " </SuspFiles>", "</YTK>"}))
      << "kind 1 is in the page only";
  std::vector<std::string> page = Lines(Read(file));
  // The row is found by the escaped form of the name, so a name written raw would already fail at
  // the ASSERT below.
  auto row = std::find_if(page.begin(), page.end(), [](const std::string& l) { return l.find("v&lt;1&gt;") != l.npos; });
  ASSERT_NE(row, page.end());
  EXPECT_TRUE(row->starts_with("<TR bgColor=\"#ffc06d\"><TD><a title=\"&#36;YTK0676\" href=\"\">C:\\v&lt;1&gt;.exe</a>"
                               "<br><font size=-2>$YTK0988: "))
      << *row;
  EXPECT_TRUE(row->ends_with("<TD>$YTK0150<TD>Virus.X")) << *row;
  EXPECT_EQ(std::count(page.begin(), page.end(), "<TR bgColor=\"#00CC66\"><TD colspan=3>$YTK8355"), 0)
      << "no \"none\" beside a listed file";

  Ctx().VirFileList->Add("C:\\s.exe", "Susp \"x\"", 2, 0);
  WriteSysCheckReport(o, file, true, nullptr, nullptr);
  xml = Lines(Read(dir.File("r.xml")));
  // Index 3 follows the declaration, the root and the section's opening tag. The kind 1 file added
  // earlier is still in the list but takes no line before it.
  EXPECT_EQ(xml[3], "  <ITEM File=\"C:\\s.exe\" VirType=\"2\" Descr=\"Susp &quot;x&quot;\"  />");

  Ctx().VirFileList->Clear();
  WriteSysCheckReport(o, file, true, nullptr, nullptr);
  xml = Lines(Read(dir.File("r.xml")));
  // Only the declaration, the root and its end tag remain.
  EXPECT_EQ(xml.size(), 3u) << "no section for an empty list";
}

TEST_F(SysCheckTest, PageAndXmlDeclareTheCharsetOfTheirBytes) {
  // The interface language's charset key must not decide: the dictionary would answer "[9999]".
  ytktest::MarkingDictionary d;
  ThreadCtx().Translate = &d;
  // The UTF-8 row uses code page 1252 on purpose: the UTF-8 switches must win over the machine's
  // page in both files.
  struct Row {
    const char* name;
    uint32_t codePage;
    bool utf8Html, utf8Xml;
    const char *html, *xml;
  } rows[] = {
      {"Russian page", 1251, false, false, "windows-1251", "windows-1251"},
      {"Western page", 1252, false, false, "windows-1252", "windows-1252"},
      {"UTF-8 page and XML", 1252, true, true, "utf-8", "utf-8"},
      {"Japanese page", 932, false, false, "shift_jis", "shift_jis"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    machine.AnsiCodePage = r.codePage;
    TSysCheckOptions o = AllOff();
    o.Utf8Html = r.utf8Html;
    o.Utf8Xml = r.utf8Xml;
    EXPECT_TRUE(WriteSysCheckReport(o, file, true, nullptr, nullptr));
    const std::string meta =
        std::string(" <META http-equiv=Content-Type content=\"text/html; charset=") + r.html + "\">";
    EXPECT_TRUE(Has(Lines(Read(file)), meta));
    const std::string xml = Read(dir.File("r.xml"));
    EXPECT_NE(xml.find(std::string("<?xml version=\"1.0\" encoding=\"") + r.xml + "\" ?>"), std::string::npos);
  }
  // The charset is filled in on a copy. Were the shared template changed, the first report's
  // charset would stay for those after it.
  EXPECT_EQ(ReportHead[4], " <META http-equiv=Content-Type content=\"text/html; charset=$YTK9999\">")
      << "the template itself stays as it is";
  // The dictionary is a local object, so the pointer is cleared before it goes out of scope.
  ThreadCtx().Translate = nullptr;
}

// An interface language of another code page than the system's (Windows-1252 texts here, on
// the native build's 1251): the page's own texts show by reference, as the names do, and the
// log keeps the language's bytes. In the system's own page the page is as it always was.
TEST_F(SysCheckTest, InterfaceTextsOfAnotherPageShowByReference) {
  if (AnsiCodePage() != 1251) GTEST_SKIP() << "the rows are written for Windows-1251";
  const uint8_t savedCharset = Charset;
  TTranslate d("C:\\Tool\\BASE\\");
  // Byte E9 is é in Windows-1252 but a Cyrillic letter in 1251, so an interface text copied raw
  // into a 1251 page would show the wrong letter. Hence "caf\xE9" has to become "caf&#x00E9;".
  d.Records = {{870, "Rapport caf\xE9"}, {150, "Virus <\xE9>"}, {3115, "Arr\xEAt\xE9"}};
  d.BuildClusters();
  ThreadCtx().Translate = &d;
  Ctx().VirFileList->Add("C:\\<U+65E5>\xE9.exe", "Virus.X", 1, 0);
  // The expected file name is the same in both rows: its E9 byte already belongs to the system's
  // page and stays, while the <U+65E5> form becomes a reference either way.
  struct Row {
    const char* name;
    uint8_t charset;
    const char *title, *kind, *file;
  } rows[] = {
      {"another page", 0, "<H1 align=center>Rapport caf&#x00E9;</H1>", "<TD>Virus <&#x00E9;>",
       "C:\\&#x65E5;\xE9.exe"},
      {"the system's page", 204, "<H1 align=center>Rapport caf\xE9</H1>", "<TD>Virus <\xE9>", "C:\\&#x65E5;\xE9.exe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Charset = r.charset;
    ASSERT_TRUE(WriteSysCheckReport(AllOff(), file, true, nullptr, nullptr));
    const std::string page = Read(file);
    EXPECT_NE(page.find(r.title), std::string::npos);
    EXPECT_NE(page.find(r.kind), std::string::npos);
    EXPECT_NE(page.find(r.file), std::string::npos);
    EXPECT_EQ(page.find("<U+"), std::string::npos);
    // The conversion belongs to the building of the page. If it stayed on for the thread, later
    // log lines would carry references.
    EXPECT_EQ(KeyTextForThread("\xE9"), "\xE9") << "nothing is converted once the page is written";
  }
  // A stop logs its line while the page is being built: the log gets the language's bytes.
  Charset = 0;
  ThreadCtx().StopFlag = 1;
  log.clear();
  // Translates inside the hook, at the moment the line is logged, because that is when a
  // conversion still switched on for the page would spoil the text.
  ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t) { log.push_back(TranslateStr(t)); });
  EXPECT_FALSE(WriteSysCheckReport(AllOff(), file, true, nullptr, nullptr));
  EXPECT_TRUE(Has(log, "Arr\xEAt\xE9"));
  ThreadCtx().StopFlag = 0;
  Charset = savedCharset;
  ThreadCtx().Translate = nullptr;
}

TEST_F(SysCheckTest, RootAttributesAreEscaped) {
  // Holds the five characters XML escapes, and ends with a backslash, which must stay as it is
  // before the closing quote.
  machine.WinDir = "C:\\W\"<&>'\\";
  machine.LogDate = "1\"2";
  machine.MainDBDate = "<d>";
  machine.CompHash = "a&b";
  // Unescaped, this value would close the attribute and the root tag and open an element of its
  // own.
  machine.IP = "1\"/><x";
  SysCheckSaveIPToLog = true;
  // Even in this mode the root attributes are expected as plain escaped text.
  XMLBase64Mode = true;
  WriteSysCheckReport(AllOff(), file, true, nullptr, nullptr);
  XMLBase64Mode = false;
  const std::vector<std::string> xml = Lines(Read(dir.File("r.xml")));
  ASSERT_GE(xml.size(), 2u);
  for (const char* part : {"LogDate=\"1&quot;2\"", "WinDir=\"C:\\W&quot;&lt;&amp;&gt;&apos;\\\"",
                           "MainDBDate=\"&lt;d&gt;\"", "CompHash=\"a&amp;b\"", "IP=\"1&quot;/&gt;&lt;x\""})
    EXPECT_NE(xml[1].find(part), std::string::npos) << part << "\n" << xml[1];
}

#ifndef _WIN32
// xmllint (a host program) reads the XML of a machine whose names hold every byte a name can
// hold: every attribute, the suspicious files and a wizard section named with blanks and
// Cyrillic letters.
TEST_F(SysCheckTest, XmlOfAMachineWithEveryByteIsWellFormed) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
    // On the build server a missing tool is a failure, so the check cannot silently drop out
    // there; elsewhere the test is skipped.
    if (ytktest::OnCI()) FAIL() << "xmllint is missing";
    GTEST_SKIP() << "xmllint is missing";
  }
  std::string every;
  // Starts at 1, as a zero byte cannot be part of a name, which gives 255 bytes including control
  // characters, quotes and markup.
  for (int b = 1; b < 256; ++b) every.push_back(static_cast<char>(b));
  for (std::string* t : {&machine.WinDir, &machine.LogDate, &machine.ProductName, &machine.CSDVersion,
                         &machine.ProfileDir, &machine.Session, &machine.Domain, &machine.MainDBDate,
                         &machine.CompHash, &machine.IP})
    *t = every;
  SysCheckSaveIPToLog = true;
  Ctx().VirFileList->Add("C:\\" + every, every, 2, 0);
  // Name texts with the codec's forms, those a reference may stand for and those it may not.
  Ctx().VirFileList->Add("C:\\<U+0101><U+D800><U+0001><U+0080><U+FFFE><U+10FFFF><U+1F600>", "x", 2, 0);
  // The section name is passed raw, for the report to turn into a valid tag, while the item is
  // finished markup and so is escaped here.
  Ctx().XMLLogger.AddLine("WIZARD-my run " + ToAnsi("проверка") + " <&>", "<ITEM X=\"" + XmlEscape(every) + "\"/>");
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ANSI");
    TSysCheckOptions o = AllOff();
    o.Utf8Xml = utf8;
    ASSERT_TRUE(WriteSysCheckReport(o, file, true, nullptr, nullptr));
    const std::string cmd = "xmllint --noout '" + dir.File("r.xml") + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output is read to its end before pclose, which yields the tool's status: zero means well
    // formed. Its messages come through the same pipe and are shown on failure.
    EXPECT_EQ(pclose(p), 0) << out;
    const std::string xml = Read(dir.File("r.xml"));
    // The name is upper-cased and a blank becomes "_20", its hexadecimal code, so "my run " turns
    // into "MY_20RUN_20".
    EXPECT_NE(xml.find("<WIZARD-MY_20RUN_20"), std::string::npos) << "the wizard's lines are kept";
  }
}
#endif

#ifndef _WIN32
// Python's zipfile (a host program) reads the archive: the two entries hold the saved files'
// bytes.
TEST_F(SysCheckTest, ArchiveHoldsTheSavedFiles) {
  built = {"Autoruns"};
  TSysCheckOptions o;
  o.ZipArchive = true;
  // Makes the page differ in encoding from the XML, so the byte comparison also covers the mark at
  // its start.
  o.Utf8Html = true;
  WriteSysCheckReport(o, file, true, nullptr, nullptr);
  const std::string out = dir.File("unzipped") + "/";
  // testzip reads the entries and checks their checksums, returning None when they agree; a failed
  // assertion gives a non-zero exit status. The names are printed before extraction for the
  // comparison below.
  const std::string cmd = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "assert z.testzip() is None; print(','.join(z.namelist())); z.extractall(sys.argv[2])\" '" +
                          dir.File("r.zip") + "' '" + out + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  // One read is enough for the short list of names, and one byte is left for the closing zero.
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  ASSERT_EQ(pclose(p), 0) << std::string(buf, n);
  // The entries have fixed names, whatever the report file is called: here it is r.htm on disk.
  EXPECT_EQ(std::string(buf, n), "ytk_sysinfo.htm,ytk_sysinfo.xml\n");
  EXPECT_EQ(Read(out + "ytk_sysinfo.htm"), Read(file));
  EXPECT_EQ(Read(out + "ytk_sysinfo.xml"), Read(dir.File("r.xml")));
}
#endif

}  // namespace
}  // namespace ytk
