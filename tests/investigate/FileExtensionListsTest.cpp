// The lists that read folders: control-panel applets (moves into and out of "DisabledCPL",
// a taken name) and scheduled tasks (task files made here, version-1 jobs through a fake
// scheduler), with their report tables and XML sections. Real scratch folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "TestUtil.h"
#include "core/PathEnvFake.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "investigate/extensions/qCPLExt.h"
#include "investigate/extensions/qTaskScheduler.h"

namespace ytk {
namespace {

namespace fs = std::filesystem;

// The folder fixtures spell their paths with "/": the native tree runs them.
#ifndef _WIN32

class FolderListsTest : public ::testing::Test {
 protected:
  // The root without its closing separator: test paths add "/" parts natively.
  FolderListsTest() : root(tmp.Path().substr(0, tmp.Path().size() - 1)) { InitLogSystem(); }
  // One test turns HtmlLinksEnabled on. It is a global, so it is put back here or later tests
  // would render their tables with links.
  ~FolderListsTest() override { HtmlLinksEnabled = false; }
  // The returned path ends in "/", because the lists and the tests form file names by plain
  // concatenation: Dir("win") + "k.cpl".
  std::string Dir(const std::string& sub) {
    fs::create_directories(root / sub);
    return (root / sub).string() + "/";
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the next Refresh. Binary mode keeps zero bytes and "\r\n" unchanged. The folder must
  // exist already, since a failed open goes unreported.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ytktest::TempDir tmp;
  fs::path root;
  ytktest::FakeManagerSystem sys;
};

// ---- Control-panel applets ----

// A PE header for the given machine (0x14C x86, 0x8664 x64).
std::string PEBytes(uint16_t machine) {
  // The smallest image that still has a machine field: the dword at offset 60 points to 0x80, the
  // signature stands there, and the machine word follows at 0x84, low byte first. 0x14C is
  // therefore stored as 4C 01.
  std::string b(0x90, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  b[60] = 0x80;
  // The explicit length 4 keeps the two zero bytes; built from the bare literal, the string would
  // stop after "PE".
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  b[0x84] = static_cast<char>(machine & 0xFF);
  b[0x85] = static_cast<char>(machine >> 8);
  return b;
}

class CPLTest : public FolderListsTest {
 protected:
  CPLTest() : list(sys) {
    list.WindowsFolder = Dir("win");
    list.SystemFolder = Dir("win/sys");
    list.SysWow64Folder = Dir("win/wow");
    // The path is recorded before the removal, so `deleted` also shows attempts on a file that
    // does not exist, for which fs::remove returns false.
    list.DeleteFileFn = [this](const std::string& f) {
      deleted.push_back(f);
      return fs::remove(f);
    };
  }
  // Paths are cut to the part after the scratch root, which differs per run, and sorted because
  // directory order is unspecified. The sort is by byte value, so "/win/DisabledCPL" comes before
  // "/win/both.cpl".
  std::vector<std::string> Files() const {
    std::vector<std::string> r;
    for (const TCPLInfo& e : list.Items) r.push_back(e.FileName.substr(root.string().size()));
    std::sort(r.begin(), r.end());
    return r;
  }
  TCPLList list;
  std::vector<std::string> deleted;
};

TEST_F(CPLTest, AppletsOfEveryFolderListedAndStates) {
  Put(list.WindowsFolder + "both.cpl", "w");
  Put(list.SystemFolder + "both.cpl", "s");
  Put(list.SystemFolder + "notanapplet.dll", "");
  // The upper-case extension checks that the match on ".cpl" ignores case.
  Put(list.SysWow64Folder + "old32.CPL", PEBytes(0x14C));
  Put(Dir("win/DisabledCPL") + "off.cpl", "");
  Put(Dir("win/sys/deeper") + "hidden.cpl", "");  // sub-folders are not read
  list.Refresh();
  EXPECT_EQ(Files(), (std::vector<std::string>{"/win/DisabledCPL/off.cpl", "/win/both.cpl", "/win/sys/both.cpl",
                                               "/win/wow/old32.CPL"}));
  for (const TCPLInfo& e : list.Items)
    EXPECT_EQ(TCPLList::GetStatus(e), e.CPLName == "off.cpl" ? 0 : 1) << e.FileName;
  // An entry built by hand with no file behind it: the state comes from the path text alone,
  // whatever the case of "DisabledCPL" and with backslashes as separators.
  TCPLInfo upper;
  upper.FileName = "C:\\WINDOWS\\DISABLEDCPL\\x.cpl";
  EXPECT_EQ(TCPLList::GetStatus(upper), 0);
}

TEST_F(CPLTest, DisableEnableMovesAndATakenNameMovesNothing) {
  Put(list.SystemFolder + "a.cpl", "a");
  Put(list.SysWow64Folder + "w.cpl", PEBytes(0x14C));
  Put(Dir("win/DisabledCPL") + "taken.cpl", "disabled copy");
  Put(list.SystemFolder + "taken.cpl", "live copy");
  list.Refresh();
  // Returns a reference into list.Items, so that a move done by SetEnabled shows in the entry
  // itself; it holds only while Items is not refilled. "taken.cpl" is listed twice, and the status
  // test picks the disabled copy. A missing name throws, which fails the test.
  auto find = [this](const std::string& name) -> TCPLInfo& {
    for (TCPLInfo& e : list.Items)
      if (e.CPLName == name && (name != "taken.cpl" || TCPLList::GetStatus(e) == 0)) return e;
    throw std::runtime_error("not listed: " + name);
  };
  TCPLInfo& a = find("a.cpl");
  EXPECT_FALSE(list.SetEnabled(a, true)) << "already enabled";
  ASSERT_TRUE(list.SetEnabled(a, false));
  EXPECT_EQ(a.FileName, list.WindowsFolder + "DisabledCPL/a.cpl");
  EXPECT_TRUE(fs::exists(a.FileName));
  EXPECT_FALSE(fs::exists(list.SystemFolder + "a.cpl"));
  ASSERT_TRUE(list.SetEnabled(a, true));
  EXPECT_EQ(a.FileName, list.SystemFolder + "a.cpl") << "not a 32-bit image: the system folder";

  // Once disabled, the applet lies in the same folder as those from the system folder, so its path
  // no longer tells where it came from. The way back is chosen by the machine field: 0x14C leads
  // to SysWow64Folder, while a.cpl, holding just the letter "a", went to SystemFolder.
  TCPLInfo& w = find("w.cpl");
  ASSERT_TRUE(list.SetEnabled(w, false));
  ASSERT_TRUE(list.SetEnabled(w, true));
  EXPECT_EQ(w.FileName, list.SysWow64Folder + "w.cpl") << "a 32-bit applet goes back to SysWOW64";

  // The system folder already holds a taken.cpl, so enabling must fail and leave the entry's path
  // as it was. Reading both files back shows that neither copy overwrote the other.
  TCPLInfo& t = find("taken.cpl");
  const std::string before = t.FileName;
  EXPECT_FALSE(list.SetEnabled(t, true));
  EXPECT_EQ(t.FileName, before);
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(before, bytes) && bytes == "disabled copy");
  EXPECT_TRUE(ytktest::ReadFileBytes(list.SystemFolder + "taken.cpl", bytes) && bytes == "live copy");

  std::vector<std::string> xml;
  list.AddToXMLLog(xml, false);
  // Six lines are the opening tag, the four entries (a, w and taken twice) and the closing tag.
  ASSERT_EQ(xml.size(), 6u);
  EXPECT_EQ(xml[0], " <CPL>");
  EXPECT_EQ(xml[5], " </CPL>");
  const std::string line = "  <ITEM File=\"" + before + "\" CheckResult=\"-1\" Enabled=\"0\" Descr=\"\" LegalCopyright=\"\" ";
  EXPECT_EQ(std::count_if(xml.begin(), xml.end(), [&](const std::string& x) { return x.rfind(line, 0) == 0; }), 1);

  ASSERT_TRUE(list.Delete(t));
  EXPECT_EQ(deleted, (std::vector<std::string>{before}));
  // An entry with an empty FileName has nothing to delete and must be refused.
  TCPLInfo none;
  EXPECT_FALSE(list.Delete(none));
}

TEST_F(CPLTest, ReportTableAndQuarantine) {
  Put(list.WindowsFolder + "k.cpl", "");
  Put(list.WindowsFolder + "u.cpl", "");
  // The fake system looks files up by lower-cased path, so the keys for both `vouched` and
  // `versions` are lowered here.
  sys.vouched = {AnsiLowerCase(list.WindowsFolder + "k.cpl")};
  sys.versions[AnsiLowerCase(list.WindowsFolder + "u.cpl")] = {"Unknown <applet>", ""};
  list.Refresh();
  // Refresh follows directory order, so the entries are sorted to make the rows and the copies
  // predictable.
  std::sort(list.Items.begin(), list.Items.end(),
            [](const TCPLInfo& x, const TCPLInfo& y) { return x.CPLName < y.CPLName; });
  std::vector<std::string> html;
  list.AddToHTMLLog(html, true);
  ASSERT_EQ(html.size(), 5u) << "the vouched-for applet is counted, not shown";
  EXPECT_NE(html[2].find("u.cpl</a><TD>Unknown &lt;applet&gt;<TD>&nbsp;"), std::string::npos) << html[2];
  EXPECT_EQ(html[3], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 2, $YTK0586 - 1");
  list.QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{list.WindowsFolder + "u.cpl|$YTK0966|Quarantine"}));
}

// ---- Scheduled tasks ----

// A task file as the scheduler writes it: UTF-16 little-endian after a byte-order mark.
std::string TaskFile(const std::string& xml, bool bom = true) {
  std::string b = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : xml) {
    b.push_back(c);
    b.push_back('\0');
  }
  return b;
}

// The texts go in unescaped, so callers must pass strings without XML markup characters. Empty
// arguments leave the element out altogether, a separate case from an empty element.
std::string Exec(const std::string& command, const std::string& args) {
  return "<Exec><Command>" + command + "</Command>" + (args.empty() ? "" : "<Arguments>" + args + "</Arguments>") +
         "</Exec>";
}

std::string Task(const std::string& actions, const std::string& settings = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task version=\"1.2\">\n<Settings>" + settings +
         "</Settings>\n<Actions Context=\"Author\">" + actions + "</Actions>\n</Task>";
}

// Stands in for the scheduler with results the tests set. `jobs` is a map, so names are enumerated
// in alphabetical order, and tests rely on that for the order of rows and for which job is reached
// first.
class FakeTaskApi : public TTaskSchedulerApi {
 public:
  uint32_t start = 0;
  int32_t create = 0, enumResult = 0;
  bool created = false;
  std::map<std::string, TV1JobFacts> jobs;
  std::vector<std::string> deletes;
  uint32_t StartScheduler() override { return start; }
  bool HasScheduler() const override { return created; }
  int32_t CreateScheduler() override {
    // Negative results are failures, as with an HRESULT, so HasScheduler turns true on zero or a
    // positive code.
    created = create >= 0;
    return create;
  }
  // The names are filled in even when enumResult is a failure, so a caller that ignored the result
  // would list them and be caught.
  int32_t EnumJobs(std::vector<std::string>& names) override {
    for (const auto& j : jobs) names.push_back(j.first);
    return enumResult;
  }
  int32_t ActivateJob(const std::string& name, TV1JobFacts& f) override {
    if (name == "broken.job") return static_cast<int32_t>(0x80070005);
    f = jobs[name];
    return 0;
  }
  bool DeleteJob(const std::string& name) override {
    // The call is recorded before the erase, and erasing a name a second time returns 0, so a
    // repeated deletion reports false.
    deletes.push_back(name);
    return jobs.erase(name) == 1;
  }
};

class TasksTest : public FolderListsTest {
 protected:
  TasksTest() : parser("") {
    auto a = std::make_unique<FakeTaskApi>();
    // The raw pointer is taken before the move, as `a` is empty afterwards. `jobs` owns the fake,
    // so `api` is valid as long as `jobs` lives.
    api = a.get();
    jobs = std::make_unique<TTaskSchedulerJobs>(parser, std::move(a), sys);
    jobs->TasksFolder = Dir("Tasks");
    jobs->JobsFolder = "C:\\Windows\\Tasks\\";
    jobs->DeleteFileFn = [](const std::string& f) { return fs::remove(f); };
    env.AddFile("C:\\x\\a.exe");
    env.AddFile("C:\\x\\b.exe");
    env.AddFile("C:\\x\\lib.dll");
    env.AddFile("C:\\Windows\\system32\\rundll32.exe");
    env.wow64.clear();
    DebugMode = true;
    // The callback captures this fixture and writes to `debug`. The destructor must detach it, or
    // the logger would call into a destroyed object in a later test.
    ThreadCtx().Logger->SetOnDebugLog([this](const std::string& l) { debug.push_back(l); });
  }
  ~TasksTest() override {
    ThreadCtx().Logger->SetOnDebugLog(nullptr);
    DebugMode = false;
  }
  // One text per entry: name, folder without the scratch root, file, whole command, verdict and
  // state. Version-1 jobs have an empty TaskFolder, and substr would throw if asked to start past
  // its end, hence the cut at 0 for them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> r;
    for (const TTaskSchedulerJob& e : jobs->Items)
      r.push_back(e.JobName + "|" + e.TaskFolder.substr(e.TaskFolder.empty() ? 0 : root.string().size()) + "|" +
                  e.FileName + "|" + e.FullCmd + "|" + std::to_string(e.CheckResult) + "|" +
                  std::to_string(TTaskSchedulerJobs::GetStatus(e)));
    return r;
  }
  ytktest::FakePathEnv env;
  TParserAR parser;
  FakeTaskApi* api;
  std::unique_ptr<TTaskSchedulerJobs> jobs;
  std::vector<std::string> debug;
};

// A command naming a file the ANSI page lacks names that file, not the '?' of a lossy read, and
// its twin is another entry's file.
TEST_F(TasksTest, ATaskCommandOutsideThePageNamesItsOwnFile) {
  env.AddFile("C:\\<U+014D>\\x.exe");
  env.AddFile("C:\\o\\x.exe");
  // The character is two bytes in UTF-8 (C5 8D) but one UTF-16 unit, 0x014D, written below as 4D
  // 01. TaskFile would widen the two bytes separately, so the file is built by hand.
  const std::u16string xml = Utf8ToUtf16(Task(Exec("C:\\\xC5\x8D\\x.exe", "") + Exec("C:\\o\\x.exe", "")));
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : xml) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Put(jobs->TasksFolder + "Wide", bytes);
  jobs->Refresh();
  std::vector<std::string> files;
  for (const TTaskSchedulerJob& e : jobs->Items) files.push_back(e.FileName + "|" + std::to_string(e.CheckResult));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\<U+014D>\\x.exe|-1", "C:\\o\\x.exe|-1"}));
}

TEST_F(TasksTest, TaskFilesGiveOneEntryPerFileTheirCommandsName) {
  const std::string tasks = jobs->TasksFolder;
  Put(tasks + "Two", TaskFile(Task(Exec("C:\\x\\a.exe", "/q") + Exec("C:\\x\\b.exe", ""))));
  Put(tasks + "Mail", TaskFile(Task("<SendEmail><Server>s</Server></SendEmail>")));
  // One command gives two entries here, the host program and the library it loads, both with state
  // 0 because the task's settings disable it.
  Put(Dir("Tasks/Sub") + "Off", TaskFile(Task(Exec("C:\\Windows\\system32\\rundll32.exe", "C:\\x\\lib.dll,Go"),
                                                 "<Enabled>false</Enabled>")));
  // These files must give no rows: one without a byte-order mark, one in single-byte text, one
  // without actions, and one whose seven bytes after the mark do not even make whole UTF-16 units.
  Put(tasks + "NoBom", TaskFile(Task(Exec("C:\\x\\a.exe", "")), false));
  Put(tasks + "Plain", Task(Exec("C:\\x\\a.exe", "")));
  Put(tasks + "NoActions", TaskFile("<Task><Settings/></Task>"));
  Put(tasks + "Junk", std::string("\xFF\xFE", 2) + std::string(7, '\x01'));
  // A command that names no known file still gives an entry, with the unsplit text as its file.
  Put(tasks + "Odd", TaskFile(Task(Exec("zz never", ""))));
  // The link leads from Sub back to Tasks. Following it would list the same tasks again under
  // "Sub/loop" and could go round without end; the five rows expected below show that it is not
  // followed.
  fs::create_directory_symlink(root / "Tasks", root / "Tasks" / "Sub" / "loop");
  jobs->Refresh();
  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      // The command's text pieces each begin with a blank; the program is trimmed
                      // when split, the command line keeps them.
                      "Odd|/Tasks/| zz never| zz never|-1|1",
                      "Off|/Tasks/Sub/|C:\\Windows\\system32\\rundll32.exe| C:\\Windows\\system32\\rundll32.exe  "
                      "C:\\x\\lib.dll,Go|-1|0",
                      "Off|/Tasks/Sub/|C:\\x\\lib.dll| C:\\Windows\\system32\\rundll32.exe  C:\\x\\lib.dll,Go|-1|0",
                      "Two|/Tasks/|C:\\x\\a.exe| C:\\x\\a.exe  /q|-1|1",
                      "Two|/Tasks/|C:\\x\\b.exe| C:\\x\\b.exe|-1|1",  // no blank added for no arguments
                  }));
  for (const TTaskSchedulerJob& e : jobs->Items) {
    EXPECT_EQ(e.JobKind, 2);
    EXPECT_EQ(e.Status, 0);
    // The blank before "/q" belongs to the parameters. Joining them to " C:\x\a.exe" adds another,
    // which is why the whole command above has two blanks in that place.
    if (e.JobName == "Two" && e.FileName == "C:\\x\\a.exe") {
      EXPECT_EQ(e.Parameters, " /q");
    }
  }
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "RefresTaskSchedulerJobsList End"), 1);

  // Deleting either row of a task removes its file, and with it both rows.
  auto two = std::find_if(jobs->Items.begin(), jobs->Items.end(),
                          [](const TTaskSchedulerJob& e) { return e.JobName == "Two"; });
  ASSERT_NE(two, jobs->Items.end());
  ASSERT_TRUE(jobs->DeleteJob(*two));
  EXPECT_FALSE(fs::exists(tasks + "Two"));
  jobs->Refresh();
  for (const TTaskSchedulerJob& e : jobs->Items) EXPECT_NE(e.JobName, "Two");
}

TEST_F(TasksTest, VersionOneJobsThroughTheScheduler) {
  api->jobs["daily.job"] = {"C:\\x\\a.exe", "-run", 0x00041300};
  api->jobs["off.job"] = {"C:\\x\\b.exe", "", 0x00041302};
  // The mask fits the command of off.job, which gets verdict 3, while daily.job keeps -1.
  parser.Rules.push_back({kParRuleClass, 3, "*b.exe*", ""});
  jobs->Refresh();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"daily.job||C:\\x\\a.exe|C:\\x\\a.exe -run|-1|1",
                                              "off.job||C:\\x\\b.exe|C:\\x\\b.exe|3|0"}))
      << "the rules' verdict on the whole command is the entry's";
  EXPECT_NE(std::find(debug.begin(), debug.end(), "$YTK0030"), debug.end());
  EXPECT_EQ(jobs->JobFile(jobs->Items[0]), "C:\\Windows\\Tasks\\daily.job");
  ASSERT_TRUE(jobs->DeleteJob(jobs->Items[0]));
  EXPECT_EQ(api->deletes, (std::vector<std::string>{"daily.job"}));
  // Items still holds daily.job after its deletion, so the same entry is tried again and the
  // scheduler no longer knows it. The list changes at the next Refresh.
  EXPECT_FALSE(jobs->DeleteJob(jobs->Items[0])) << "gone already";

  // A job that cannot be activated ends the reading there; the task files are read all the same.
  api->start = 1058;
  // "broken.job" comes before "off.job" in the map, so the expected single row shows that off.job
  // was not reached after the failure.
  api->jobs["broken.job"] = {};
  Put(jobs->TasksFolder + "T", TaskFile(Task(Exec("C:\\x\\a.exe", ""))));
  debug.clear();
  jobs->Refresh();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"T|/Tasks/|C:\\x\\a.exe| C:\\x\\a.exe|-1|1"}));
  EXPECT_NE(std::find(debug.begin(), debug.end(), "$YTK0029 = 00000422"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "$YTK0653 =80070005"), debug.end());
}

TEST_F(TasksTest, SchedulerThatCannotBeCreatedOrEnumerated) {
  api->create = static_cast<int32_t>(0x80040154);
  api->jobs["j.job"] = {"C:\\x\\a.exe", "", 0};
  jobs->Refresh();
  EXPECT_TRUE(jobs->Items.empty());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "$YTK0003 80040154"), debug.end());
  // Creation has to succeed now, or the second Refresh would stop before it gets to the
  // enumeration.
  api->create = 0;
  api->enumResult = static_cast<int32_t>(0x8004130C);
  jobs->Refresh();
  EXPECT_TRUE(jobs->Items.empty());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "$YTK0025:8004130C"), debug.end());
}

TEST_F(TasksTest, ReportTableAndXml) {
  HtmlLinksEnabled = true;
  // The apostrophe and the angle brackets test the escaping. In page text they become &#39; and
  // &lt; &gt;, while inside the script argument the apostrophe turns into \x27\x27 and backslashes
  // are doubled.
  api->jobs["it's.job"] = {"C:\\x\\a.exe", "<x>", 0x00041303};
  Put(Dir("Tasks/Sub") + "v2", TaskFile(Task(Exec("C:\\x\\b.exe", ""))));
  parser.Rules.push_back({kParRuleClass, 3, "*b.exe*", ""});
  sys.vouched = {"c:\\x\\a.exe"};
  jobs->Refresh();
  ASSERT_EQ(jobs->Count(), 2);
  std::vector<std::string> html;
  jobs->AddToHTMLLog(html, false);
  // With false as the second argument the vouched-for job is shown too: rows 2 and 3 are the
  // version-1 job and then the task file, and row 4 holds the totals.
  ASSERT_EQ(html.size(), 6u);
  EXPECT_EQ(html[2].rfind("<TR bgColor=\"#00CC66\"><TD>C:\\x\\a.exe<br><font", 0), 0u) << "no tooltip anchor";
  EXPECT_NE(html[2].find("<TD>it&#39;s.job<br><font size=-2>"), std::string::npos) << html[2];
  EXPECT_NE(html[2].find("add_scr_d(\"C:\\\\Windows\\\\Tasks\\\\it\\x27\\x27s.job\",\"32\")"), std::string::npos) << html[2];
  // The state is a text of the language base (no language is loaded here).
  EXPECT_NE(html[2].find("<TD>&#36;YTK7713<TD>&nbsp;<TD>&nbsp;<TD>&nbsp;<TD>C:\\x\\a.exe &lt;x&gt;"),
            std::string::npos)
      << html[2];
  EXPECT_EQ(html[3].substr(0, 22), "<TR bgColor=\"#FFFF99\">") << "the rules' verdict 3 is a warning";
  EXPECT_NE(html[3].find("Sub/v2\",\"32\")"), std::string::npos) << html[3];
  EXPECT_EQ(html[4], "<TR bgColor=\"#00CC66\"><TD colspan=7>$YTK0541 - 2, $YTK0586 - 1");
  std::vector<std::string> xml;
  jobs->AddToXMLLog(xml, true);
  // With true the job whose file is vouched for is skipped, which leaves one item between the two
  // tags.
  ASSERT_EQ(xml.size(), 3u) << "the vouched-for job left out";
  EXPECT_EQ(xml[0], " <TaskScheduler>");
  const std::string folder = jobs->TasksFolder + "Sub/";
  EXPECT_EQ(xml[1], "  <ITEM File=\"C:\\x\\b.exe\" JobName=\"v2\" Status=\"0\" CheckResult=\"3\" Enabled=\"1\" "
                    "Descr=\"\" LegalCopyright=\"\" SHPath=\"" + folder + "\" FullCmd=\" C:\\x\\b.exe\"   />");
  jobs->QuarantineUnknown();
  EXPECT_EQ(sys.copies, (std::vector<std::string>{"C:\\x\\b.exe|$YTK0968|Quarantine"}));
}

#endif

// The states are message keys, so a Russian page does not show them in English.
TEST(TaskErrorTextTable, KnownAndUnknownCodes) {
  // The codes are kept unsigned because those with the top bit set do not fit int32_t; the cast in
  // the loop turns them into the negative values the function takes. Zero and 0x80041316, one past
  // a known code, must give an empty text.
  struct {
    uint32_t code;
    const char* text;
  } rows[] = {
      {0x00041300, "$YTK7710"}, {0x00041308, "$YTK7718"}, {0x80041315, "$YTK7731"},
      {0x80070057, "$YTK7733"}, {0, ""},                  {0x80041316, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(TaskErrorText(static_cast<int32_t>(r.code)), r.text) << std::hex << r.code;
}

}  // namespace
}  // namespace ytk
