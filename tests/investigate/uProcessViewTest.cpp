// The process list over fake sources: the merge of the five sources, the file-facts cache, the
// System process, the sort by column and ending a process.
#include "investigate/processes/uProcessView.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/report/qReportHelpers.h"
#include "engine/report/qReportFileFacts.h"
#include "investigate/syscheck/uSysCheck.h"

namespace ytk {
namespace {

// In-memory IProcessSources. A test fills the public fields, the model reads them through the
// overrides, and the two kill methods change running and append to calls, so a test can check both
// what was ended and in which order the ways of ending it were tried.
class FakeSources : public IProcessSources {
 public:
  std::vector<TProcessInfo> ordinary;
  TNativeProcessList native, unhooked, hidden, driver;
  // By process id: 0 for a 64-bit process, 1 for a WOW64 one. An id left out stands for a process
  // that cannot be opened and reads as -1.
  std::map<uint32_t, int32_t> wow;
  // What each running id is now, and the ids the system will not end.
  std::map<uint32_t, TProcessNow> running;
  std::set<uint32_t> unkillable;
  std::map<uint32_t, std::string> started;
  std::vector<std::string> calls;
  // Counts VersionTexts calls. The cache test compares it before and after a refresh to see
  // whether file facts were read again.
  int facts = 0;
  bool nt = true;

  bool IsNT() override { return nt; }
  void Ordinary(std::vector<TProcessInfo>& l) override { l = ordinary; }
  bool Native(TNativeProcessList& l) override { l = native; return true; }
  // Returns false although it fills the list. MergeOfTheSources still expects 800, which this
  // source is the first to bring, with Hidden 2, so the model has to use the entries whatever the
  // result says.
  bool Unhooked(TNativeProcessList& l) override { l = unhooked; return false; }
  bool Hidden(TNativeProcessList& l) override { l = hidden; return true; }
  void ByDriver(TNativeProcessList& l) override { l = driver; }
  std::string CommandLine(uint32_t pid) override { return "cmd " + std::to_string(pid); }
  // An id without an entry gives an empty text, which the terminate tests use as "no start time
  // known". The count check keeps the lookup from adding entries to the map.
  std::string Started(uint32_t pid) override { return started.count(pid) ? started[pid] : std::string(); }
  int32_t Wow64(uint32_t pid) override { return wow.count(pid) ? wow[pid] : -1; }
  // A bare name is looked for; the system's "\??\" form names the file behind it.
  std::string ResolveFile(const std::string& p) override {
    if (p.rfind("\\??\\", 0) == 0) return p.substr(4);
    // Without a backslash the text counts as a bare name: "system" becomes "C:\W\system", and
    // three blanks become "C:\W\" followed by the blanks, as the merge test expects for 710.
    return p.find('\\') == std::string::npos ? "C:\\W\\" + p : p;
  }
  void VersionTexts(const std::string& f, std::string& d, std::string& c) override {
    ++facts;
    d = "Descr of " + ExtractName(f);
    c = "(c) " + ExtractName(f);
  }
  // Depends on the length of the path only: "c:\w\good.exe" has 13 characters and gives "MD513".
  std::string MD5(const std::string& f) override { return "MD5" + std::to_string(f.size()); }
  // Decides which files are clean in these tests: only paths ending in good.exe or good.dll get 0.
  // signed.exe gets -1 here and becomes clean through InCatalog instead.
  int32_t CheckFile(const std::string& f) override { return EndsText("good.exe", f) || EndsText("good.dll", f) ? 0 : -1; }
  bool InCatalog(const std::string& f) override { return EndsText("signed.exe", f); }
  // Follows the order the model relies on: look the id up, hand out what runs there now, ask isIt,
  // and only then end it. A missing process and a refused one both give kNotIt, and the fallback
  // is reached only for a process that isIt accepted and that is listed in unkillable.
  TKillOutcome KillIf(uint32_t pid, const std::function<bool(const TProcessNow&)>& isIt, TProcessNow* now,
                      const std::function<bool()>& fallback) override {
    calls.push_back("kill " + std::to_string(pid));
    auto it = running.find(pid);
    if (it == running.end()) return TKillOutcome::kNotIt;
    // Filled before isIt is asked, so the caller knows what holds the id even when the answer is a
    // refusal.
    if (now) *now = it->second;
    if (!isIt(it->second)) return TKillOutcome::kNotIt;
    if (!unkillable.count(pid)) {
      running.erase(it);
      return TKillOutcome::kEnded;
    }
    // The fallback is tested first because calling an empty std::function throws. With no
    // fallback, or one that returns false, the outcome is kFailed and the process stays in
    // running.
    return fallback && fallback() ? TKillOutcome::kEnded : TKillOutcome::kFailed;
  }
  // Succeeds for any id and removes it from running, even one listed in unkillable. The "driver"
  // entry in calls shows that the driver was used and that it came after the "kill" entry.
  bool KillByDriver(uint32_t pid) override {
    calls.push_back("driver " + std::to_string(pid));
    running.erase(pid);
    return true;
  }
  std::map<uint32_t, std::vector<TModuleInfo>> modules;
  std::vector<std::string> copies;
  ytktest::FakeFileFacts fileFacts;
  // An id without modules gives an empty list, as 4242 does in the module grid test; operator[]
  // adds the empty entry on the way.
  void Modules(uint32_t pid, std::vector<TModuleInfo>& l) override { l = modules[pid]; }
  // Records file, reason and store joined by bars and copies nothing, so a test can compare the
  // whole sequence of requests.
  void CopyToQuarantine(const std::string& f, const std::string& reason, const std::string& store) override {
    copies.push_back(f + "|" + reason + "|" + store);
  }
  TFileFactsSource& Facts() override { return fileFacts; }

 private:
  // For a name without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is returned.
  static std::string ExtractName(const std::string& f) { return f.substr(f.find_last_of('\\') + 1); }
};

TProcessInfo Proc(uint32_t pid, const std::string& exe) {
  TProcessInfo p;
  p.PID = pid;
  p.ExeFileName = exe;
  return p;
}

class ProcessModelTest : public ::testing::Test {
 protected:
  // The model gets the sources while their lists are still empty; nothing is listed until a test
  // calls RefreshList, so a test may still change src first.
  ProcessModelTest() : model(src) {
    InitLogSystem();
    src.ordinary = {Proc(4, "system"), Proc(500, "c:\\w\\good.exe"), Proc(600, "c:\\w\\b.exe")};
    // Repeats are never added again; the first source that brought an id gives its Hidden.
    src.native = {{"  c:\\w\\b.exe  ", 600}, {" c:\\w\\denied.exe ", 700}, {"   ", 710}};
    // Each later source repeats one id of an earlier one and brings something new. Here 800 is new
    // and gets Hidden 2, while 700 already came from native and keeps 1. The hidden list repeats
    // 800 and the driver list repeats 900 in the same way.
    src.unhooked = {{"c:\\w\\patched.exe", 800}, {"c:\\w\\denied.exe", 700}};
    src.hidden = {{"c:\\w\\owner.exe", 900}, {"c:\\w\\patched.exe", 800}};
    src.driver = {{"c:\\w\\drv.exe", 950}, {"c:\\w\\owner.exe", 900}};
    src.wow = {{500, 0}, {600, 1}};
  }
  // Terminate takes a row index, and a sort or refresh can move the rows, so look the index up
  // again right before each use. An id that is not listed gives -1, which Terminate refuses.
  int32_t Index(uint32_t pid) const {
    for (size_t i = 0; i < model.Processes.size(); ++i)
      if (model.Processes[i].PID == pid) return static_cast<int32_t>(i);
    return -1;
  }
  // Points into model.Processes: a refresh or a sort makes the pointer stale, so the tests call
  // this again for each check instead of keeping the result.
  const TProcessFileInfo* Row(uint32_t pid) const {
    for (const TProcessFileInfo& r : model.Processes)
      if (r.PID == pid) return &r;
    return nullptr;
  }
  // Declared before model, which is built from it and so must be constructed after it and
  // destroyed before it.
  FakeSources src;
  TProcessModel model;
};

TEST_F(ProcessModelTest, MergeOfTheSources) {
  model.RefreshList();
  struct Want {
    uint32_t pid;
    int32_t hidden;
    const char* file;
  } rows[] = {
      {4, 0, "C:\\W\\system"},        {500, 0, "c:\\w\\good.exe"},  {600, 0, "c:\\w\\b.exe"},
      {700, 1, "c:\\w\\denied.exe"},  {710, 1, "C:\\W\\   "},       {800, 2, "c:\\w\\patched.exe"},
      {900, 3, "c:\\w\\owner.exe"},   {950, 3, "c:\\w\\drv.exe"},
  };
  // The sources offer 3 + 3 + 2 + 2 + 2 = 12 entries. The repeated 600, 700, 800 and 900 are
  // dropped, which leaves 8 rows.
  ASSERT_EQ(model.Processes.size(), std::size(rows));
  for (const Want& w : rows) {
    SCOPED_TRACE(w.pid);
    const TProcessFileInfo* r = Row(w.pid);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Hidden, w.hidden);
    EXPECT_EQ(r->CmdLine, "cmd " + std::to_string(w.pid));
  }
  EXPECT_EQ(Row(700)->File, "c:\\w\\denied.exe") << "trimmed";
  EXPECT_EQ(Row(710)->Name, "   ") << "a text that trims to nothing stays as it was";
  // Sorting by PID puts 700 at row 3, after 4, 500 and 600. Its Hidden is 1, the one value whose
  // text is read through the grid; 2 and 3 are checked through HiddenText.
  model.Sort(1);
  EXPECT_EQ(model.CellText(3, 6), "$YTK0523");
  EXPECT_EQ(TProcessModel::HiddenText(2), "$YTK0201");
  EXPECT_EQ(TProcessModel::HiddenText(3), "$YTK0200");
  // Only the ordinary list where the native queries do not exist.
  src.nt = false;
  model.RefreshList();
  EXPECT_EQ(model.Processes.size(), 3u);
}

TEST_F(ProcessModelTest, FileFactsCacheAndTheSystemProcess) {
  src.ordinary.push_back(Proc(1000, "C:\\W\\GOOD.EXE"));
  src.ordinary.push_back(Proc(1100, "c:\\w\\signed.exe"));
  model.RefreshList();
  // CheckFile gives -1 for "C:\W\system", so this 0 cannot come from the file check. It also stays
  // 0 further down, where CheckWinTrust is off.
  EXPECT_EQ(Row(4)->CheckResult, 0) << "the System process is always clean";
  EXPECT_EQ(Row(500)->CheckResult, 0);
  EXPECT_EQ(Row(1100)->CheckResult, 0) << "a file in a catalogue";
  EXPECT_EQ(Row(600)->CheckResult, -1);
  EXPECT_EQ(Row(1000)->MD5, Row(500)->MD5) << "the same file in other letter case comes from the cache";
  const int read = src.facts;
  // The list has ten rows: the eight merged ones plus 1000 and 1100. 500 and 1000 name one file in
  // different letter case, so nine files are read.
  EXPECT_EQ(read, 9) << "one read per distinct file";
  model.RefreshList();
  EXPECT_EQ(src.facts, read) << "a second refresh reads nothing again";
  // A changed option takes effect once the cache is emptied.
  model.CalcMD5 = false;
  model.CheckWinTrust = false;
  // Cached facts hold the results of the old options, so without this the refresh would show the
  // earlier MD5 and check results. Emptying the cache makes the nine files be read once more,
  // which is why the total becomes 18.
  model.ClearCache();
  model.RefreshList();
  EXPECT_EQ(src.facts, 2 * read);
  EXPECT_EQ(Row(500)->MD5, "??");
  // signed.exe was clean only through the catalogue, and that lookup no longer counts once
  // CheckWinTrust is off.
  EXPECT_EQ(Row(1100)->CheckResult, -1);
  EXPECT_EQ(Row(4)->CheckResult, 0);
}

TEST_F(ProcessModelTest, SortByColumn) {
  model.RefreshList();
  auto pids = [&] {
    std::vector<uint32_t> r;
    for (const TProcessFileInfo& p : model.Processes) r.push_back(p.PID);
    return r;
  };
  model.Sort(1);
  EXPECT_EQ(pids(), (std::vector<uint32_t>{4, 500, 600, 700, 710, 800, 900, 950}));
  // Column 0 sorts by name. The name of 710 is three blanks, and a blank comes before the letters,
  // so that row leads and b.exe follows.
  model.Sort(0);
  EXPECT_EQ(model.Processes.front().Name, "   ");
  EXPECT_EQ(model.Processes[1].Name, "b.exe");
  const std::vector<uint32_t> byName = pids();
  // These columns must leave the rows as they are, so the name order set above has to survive each
  // call, also for -1, which is no column at all.
  for (int column : {6, 7, 8, -1}) {
    SCOPED_TRACE(column);
    model.Sort(column);
    EXPECT_EQ(pids(), byName) << "no order for this column";
  }
  // Case-insensitive for names, case-sensitive for the MD5 column.
  TProcessInfoArray a(2);
  a[0].Name = "b";
  a[0].MD5 = "a";
  a[1].Name = "A";
  a[1].MD5 = "B";
  SortProcessInfo(a, 0);
  EXPECT_EQ(a[0].Name, "A");
  // After the name sort the rows hold "B" and "a". Compared by character code "B" (0x42) comes
  // before "a" (0x61) and stays first; ignoring case would put "a" first.
  SortProcessInfo(a, 4);
  EXPECT_EQ(a[0].MD5, "B");
  // PIDs as unsigned numbers.
  a[0].PID = 0x80000000u;
  a[1].PID = 5;
  // Read as a signed 32-bit number 0x80000000 is negative and would come before 5; as an unsigned
  // one it is the larger.
  SortProcessInfo(a, 1);
  EXPECT_EQ(a[0].PID, 5u);
}

TEST_F(ProcessModelTest, BitnessColumn) {
  model.RefreshList();
  // Fixes the rows the checks below rely on: row 1 is 500 with Wow64 0, row 2 is 600 with 1, and
  // row 3 is 700, for which the source answers -1.
  model.Sort(1);
  EXPECT_EQ(model.CellText(1, 8), "x64");
  EXPECT_EQ(model.CellText(2, 8), "x32") << "a WOW64 process";
  EXPECT_EQ(model.CellText(3, 8), "x64") << "a process that cannot be opened keeps Wow64 0";
  EXPECT_EQ(model.CellText(99, 0), "") << "no row";
}

TEST_F(ProcessModelTest, TheDriverEndsOnlyAProcessThatOutlivedTheSystem) {
  model.RefreshList();
  model.Sort(1);
  // No start times are set, so the image alone identifies a process. "C:\W\Good.exe" has to match
  // the listed "c:\w\good.exe" in spite of the letter case. 700 is listed but missing here, which
  // makes it a process that has gone.
  src.running = {{500, {"C:\\W\\Good.exe", ""}}, {600, {"c:\\w\\b.exe", ""}}};
  src.unkillable = {600};
  EXPECT_TRUE(model.Terminate(Index(500)));   // the system ends it
  EXPECT_TRUE(model.Terminate(Index(600)));   // the system would not, the driver does
  EXPECT_FALSE(model.Terminate(Index(700)));  // gone
  EXPECT_FALSE(model.Terminate(-1));
  // The driver appears once, right after the system failed to end 600. The index -1 leaves no
  // entry, so it is turned down before the sources are asked.
  EXPECT_EQ(src.calls, (std::vector<std::string>{"kill 500", "kill 600", "driver 600", "kill 700"}));
}

// Between the listing and the click the listed process may end and its id pass to another: only
// the same image with the same start time is ended, by the system or the driver; anything else
// ends nothing and says so in the log, and the list is read again.
TEST_F(ProcessModelTest, TerminateEndsOnlyTheListedProcess) {
  std::vector<std::string> log;
  // Collects the log texts. The hook holds a reference to the local log, so it is taken off again
  // at the end of the test.
  ThreadCtx().Logger->SetOnLog([&log](const std::string& t, int32_t) { log.push_back(t); });
  src.ordinary.push_back(Proc(1200, "\\??\\c:\\w\\tool.exe"));
  // Listed with a bare name, which ResolveFile places under C:\W. The process may really run from
  // another folder, so only the file name can be compared for it.
  src.native.push_back({"pvtBare.exe", 720});
  // For 730 and 740 the listed image is "?", which identifies nothing. 730 has a start time to go
  // by and 740 has none, so 740 can never be matched and must not be ended.
  src.hidden.push_back({"?", 730});
  src.hidden.push_back({"?", 740});
  const std::string t1 = "2026-01-02 03:04:05.0000001", t2 = "2026-01-02 03:09:00.0000000";
  src.started = {{600, t1}, {1200, t1}, {720, t1}, {730, t1}};
  struct Case {
    const char* what;
    uint32_t pid;
    const char* imageNow;  // null: no process has the id now
    std::string startedNow;
    bool unkillable, ended;
    std::vector<std::string> calls;
  } cases[] = {
      {"the same process", 600, "C:\\W\\B.EXE", t1, false, true, {"kill 600"}},
      {"the same process, through the driver", 600, "c:\\w\\b.exe", t1, true, true, {"kill 600", "driver 600"}},
      {"the image as the system names it now", 1200, "c:\\w\\tool.exe", t1, false, true, {"kill 1200"}},
      {"another image", 600, "c:\\w\\other.exe", t1, false, false, {"kill 600"}},
      {"another image the system would not end", 600, "c:\\w\\other.exe", t1, true, false, {"kill 600"}},
      {"the same image started later", 600, "c:\\w\\b.exe", t2, true, false, {"kill 600"}},
      {"no process", 600, nullptr, "", false, false, {"kill 600"}},
      {"no start time listed: the image decides", 500, "c:\\w\\good.exe", t2, false, true, {"kill 500"}},
      {"a bare name listed: its name decides", 720, "D:\\Elsewhere\\PvtBare.exe", t1, false, true, {"kill 720"}},
      {"a bare name listed, another name now", 720, "D:\\Elsewhere\\other.exe", t1, false, false, {"kill 720"}},
      {"nothing could be read", 720, "", "", false, false, {"kill 720"}},
      {"no image listed: the start time decides", 730, "c:\\w\\hidden.exe", t1, false, true, {"kill 730"}},
      {"no image listed, started later", 730, "c:\\w\\hidden.exe", t2, false, false, {"kill 730"}},
      {"neither image nor start time listed", 740, "c:\\w\\hidden.exe", t1, false, false, {"kill 740"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops process 1300, which the round before appended, and leaves 4, 500, 600 and 1200.
    // Otherwise the final check of a round could pass on a row left from an earlier one.
    src.ordinary.resize(4);
    model.RefreshList();
    const int32_t index = Index(c.pid);
    ASSERT_GE(index, 0);
    // Copied before Terminate, because the refresh it makes replaces the rows, while the expected
    // log line needs the file as it was listed.
    const std::string listed = model.Processes[index].File;
    src.running.clear();
    // A null image leaves the id without a process. An empty image still enters one whose details
    // cannot be read, the case "nothing could be read", and that one must not be ended either.
    if (c.imageNow) src.running[c.pid] = {c.imageNow, c.startedNow};
    src.unkillable.clear();
    if (c.unkillable) src.unkillable.insert(c.pid);
    src.calls.clear();
    log.clear();
    // Added after the refresh above, so a row for 1300 can only come from the refresh Terminate
    // makes itself, whether or not it ended anything.
    src.ordinary.push_back(Proc(1300, "c:\\w\\new.exe"));
    EXPECT_EQ(model.Terminate(index), c.ended);
    EXPECT_EQ(src.calls, c.calls) << "the driver only for the listed process";
    // The id is gone from running when the process was ended or never ran. In the refused cases
    // the entry must still be there, untouched by the system and the driver.
    EXPECT_EQ(src.running.count(c.pid), c.ended || !c.imageNow ? 0u : 1u) << "no other process was ended";
    // For the case "another image" the one expected line is "$YTK8400 600 $YTK8401 c:\w\b.exe":
    // the id and the listed file, not the image that runs now. A process that was ended logs
    // nothing.
    const std::vector<std::string> none, line{"$YTK8400 " + std::to_string(c.pid) + " $YTK8401 " + listed};
    EXPECT_EQ(log, c.ended ? none : line);
    EXPECT_NE(Row(1300), nullptr) << "the list was read again";
  }
  ThreadCtx().Logger->SetOnLog(nullptr);
}

TModuleInfo Mod(uint64_t handle, const std::string& file, uint32_t size = 0x1000) {
  TModuleInfo m;
  m.Handle = handle;
  m.Size = size;
  m.FileName = file;
  return m;
}

// Four processes: a shared module in three of them, a clean process with a listed module, a
// clean process with clean modules only, and one whose only module is its executable.
class ProcessReportTest : public ::testing::Test {
 protected:
  // Five ids with chosen modules. 12, 34 and 78 have files that fail the check; 56 and 90 are
  // clean but differ in their modules, 56 loading the unknown shared.dll and 90 only good.dll.
  // That difference decides whether a clean process survives the filters.
  ProcessReportTest() : model(src) {
    InitLogSystem();
    src.ordinary = {Proc(12, "c:\\w\\a.exe"), Proc(34, "c:\\w\\b.exe"), Proc(56, "c:\\w\\good.exe"),
                    Proc(78, "c:\\w\\alone.exe"), Proc(90, "c:\\v\\good.exe")};
    // Only the ordinary list is used, so Hidden stays 0 for these rows unless a test sets it.
    src.nt = false;
    src.modules[12] = {Mod(0x140000000, "c:\\w\\a.exe"), Mod(0x7FF800000000, "c:\\w\\shared.dll"),
                       Mod(0x10000000, "c:\\w\\x.dll")};
    // The same library as in 12 but in capitals: the merged list has to treat both as one module,
    // while the lists made per process keep this spelling.
    src.modules[34] = {Mod(0x400000, "c:\\w\\b.exe"), Mod(0x7FF800000000, "C:\\W\\SHARED.DLL")};
    src.modules[56] = {Mod(0x400000, "c:\\w\\good.exe"), Mod(0x7FF800000000, "c:\\w\\shared.dll"),
                       Mod(0x20000000, "c:\\w\\good.dll")};
    src.modules[78] = {Mod(0x400000, "c:\\w\\alone.exe")};
    src.modules[90] = {Mod(0x400000, "c:\\v\\good.exe"), Mod(0x20000000, "c:\\w\\good.dll")};
    model.RefreshList();
    model.Sort(1);
  }
  // Builds the expected attributes with the report's own helper over the same fake facts, so the
  // exact XML comparison does not repeat their format.
  std::string Attrs(const std::string& file) { return FileInfoXmlAttrs(src.fileFacts, file, false); }
  // Returns the lines that contain part, in page order. The match is case-sensitive, and a line
  // counts once however often the text occurs in it.
  static std::vector<std::string> With(const std::vector<std::string>& list, const std::string& part) {
    std::vector<std::string> r;
    for (const std::string& l : list)
      if (l.find(part) != std::string::npos) r.push_back(l);
    return r;
  }
  FakeSources src;
  TProcessModel model;
};

TEST_F(ProcessReportTest, XmlSectionsExactly) {
  std::vector<std::string> xml;
  EXPECT_TRUE(model.AddToXMLLog(xml, false, false));
  // substr(5) cuts "c:\w\" or "c:\v\" to get the name used in the version texts, so this helper
  // fits only files directly in a folder with a one-letter name. The double blanks are part of the
  // expected output.
  auto proc = [&](uint32_t pid, const std::string& file, int check) {
    return "  <ITEM PID=\"" + std::to_string(pid) + "\" File=\"" + file + "\" CheckResult=\"" + std::to_string(check) +
           "\" Descr=\"Descr of " + file.substr(5) + "\" LegalCopyright=\"(c) " + file.substr(5) +
           "\" Hidden=\"0\"  CmdLine=\"cmd " + std::to_string(pid) + "\" " + Attrs(file) + " />";
  };
  auto dll = [&](const std::string& file, int check, const std::string& usedBy) {
    return "  <ITEM File=\"" + file + "\" CheckResult=\"" + std::to_string(check) + "\"  Descr=\"Descr of " +
           file.substr(5) + "\"  LegalCopyright=\"(c) " + file.substr(5) + "\"  UsedBy=\"" + usedBy +
           "\" Hidden=\"0\" " + Attrs(file) + " />";
  };
  // 12, 34 and 56 share one entry for shared.dll under the spelling met first. good.dll comes last
  // because 56 is the first process to bring it, after x.dll from 12.
  const std::vector<std::string> want = {
      " <PROCESS>",
      proc(12, "c:\\w\\a.exe", -1),
      proc(34, "c:\\w\\b.exe", -1),
      proc(56, "c:\\w\\good.exe", 0),
      proc(78, "c:\\w\\alone.exe", -1),
      proc(90, "c:\\v\\good.exe", 0),
      " </PROCESS>",
      " <DLL>",
      // In first-met order; the executables make no entry.
      dll("c:\\w\\shared.dll", -1, "12,34,56"),
      dll("c:\\w\\x.dll", -1, "12"),
      dll("c:\\w\\good.dll", 0, "56,90"),
      " </DLL>",
  };
  EXPECT_EQ(xml, want);

  // Only what is not vouched for: the clean process 56 stays for its shared module, 90 goes.
  xml.clear();
  model.AddToXMLLog(xml, true, true);
  EXPECT_EQ(With(xml, "PID=\"56\"").size(), 1u);
  EXPECT_TRUE(With(xml, "PID=\"90\"").empty());
  EXPECT_TRUE(With(xml, "good.dll").empty());
  // shared.dll and x.dll remain; good.dll is the only clean one of the three merged modules.
  EXPECT_EQ(With(xml, "UsedBy=").size(), 2u);
  // Suspicious processes only, every module: 90 now stays for its (clean) listed module.
  xml.clear();
  model.AddToXMLLog(xml, true, false);
  EXPECT_EQ(With(xml, "PID=\"90\"").size(), 1u);
  // No processes: the empty sections and false.
  model.Processes.clear();
  xml.clear();
  EXPECT_FALSE(model.AddToXMLLog(xml, false, false));
  EXPECT_EQ(xml, (std::vector<std::string>{" <PROCESS>", " </PROCESS>", " <DLL>", " </DLL>"}));
}

TEST_F(ProcessReportTest, HtmlMergedModuleTable) {
  std::vector<std::string> page;
  EXPECT_TRUE(model.AddToHTMLLog(page, false, 2));
  // Two tables; the merged one sorted by file, shared.dll with a link per process.
  ASSERT_EQ(With(page, "<TABLE").size(), 2u);
  const std::vector<std::string> shared = With(page, "shared.dll</a>");
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_NE(shared[0].find("<TD><a href=\"#proc_12\">12</a>, <a href=\"#proc_34\">34</a>, "
                           "<a href=\"#proc_56\">56</a>"),
            std::string::npos)
      << shared[0];
  // The handle is padded to 16 hex digits, so 0x7FF800000000 gets four leading zeros.
  EXPECT_NE(shared[0].find("<TD>0x00007FF800000000<TD>"), std::string::npos)
      << "the handle in hex, as the window and the kernel module table write addresses";
  EXPECT_TRUE(With(page, "alone.exe</a>").empty()) << "an executable alone adds no merged entry";
  // Positions of the first page line with each file. The names are given in alphabetical order, so
  // rising positions mean the table is sorted by file and not in the first-met order of the XML
  // section.
  std::vector<size_t> at;
  for (const char* f : {"good.dll</a>", "shared.dll</a>", "x.dll</a>"})
    at.push_back(std::find_if(page.begin(), page.end(), [&](const std::string& l) { return l.find(f) != std::string::npos; }) -
                 page.begin());
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "sorted by file";
  // Every process row in the first table, each with its anchor.
  for (uint32_t pid : {12u, 34u, 56u, 78u, 90u}) EXPECT_EQ(With(page, "<a name=\"proc_" + std::to_string(pid)).size(), 1u);
  EXPECT_EQ(With(page, "<TD colspan=6>").size(), 2u);
  // The summaries in the style of every other report table.
  EXPECT_EQ(With(page, "<TD colspan=6>$YTK0538 - 5, $YTK0586 - ").size(), 1u) << "five processes";
  EXPECT_EQ(With(page, "<TD colspan=6>$YTK0540 - 3, $YTK0586 - ").size(), 1u) << "three merged modules";

  // Only the suspicious: the clean 56 stays for its module, 90 goes, good.dll is counted not listed.
  page.clear();
  model.AddToHTMLLog(page, true, 2);
  EXPECT_EQ(With(page, "name=\"proc_56\"").size(), 1u);
  EXPECT_TRUE(With(page, "name=\"proc_90\"").empty());
  EXPECT_TRUE(With(page, "good.dll</a>").empty());
  // good.dll has no row now, yet the total stays 3, so the footer counts before the filter is
  // applied.
  EXPECT_EQ(With(page, "$YTK0540 - 3, ").size(), 1u) << "the merged footer counts every merged module";
}

TEST_F(ProcessReportTest, HtmlModulesUnderEachProcess) {
  std::vector<std::string> page;
  model.AddToHTMLLog(page, true, 1);
  // The clean process 56 is listed with its suspicious modules' lines right after its row.
  auto row = std::find_if(page.begin(), page.end(), [](const std::string& l) { return l.find("proc_56") != std::string::npos; });
  ASSERT_NE(row, page.end());
  // The line after the row is read next, so it has to exist. The first module of 56 is its own
  // clean good.exe, which the filter leaves out, and so shared.dll comes directly below the row.
  ASSERT_NE(row + 1, page.end());
  EXPECT_NE(row[1].find("shared.dll</a>"), std::string::npos);
  EXPECT_TRUE(With(page, "proc_90").empty()) << "a clean process whose modules are clean";
  EXPECT_TRUE(With(page, "good.dll</a>").empty());
  // The executable is a module line of its own in this mode: alone.exe's row and line.
  EXPECT_EQ(With(page, "alone.exe").size(), 2u);
  EXPECT_EQ(With(page, "<TABLE").size(), 1u);
  // Mode 0 lists processes only.
  page.clear();
  model.AddToHTMLLog(page, false, 0);
  EXPECT_TRUE(With(page, ".dll").empty());
  EXPECT_EQ(With(page, "name=\"proc_").size(), 5u);
}

TEST_F(ProcessReportTest, ProcessRowTexts) {
  src.ordinary.push_back(Proc(700, "c:\\w\\p&q.exe"));
  model.RefreshList();
  // The sources give these rows Hidden 0 and a command line, so the values are written into the
  // rows after the refresh; another refresh before the report would undo them. 700 is the last row
  // both as appended and by PID.
  model.Processes.back().Hidden = 2;
  model.Processes.back().CmdLine = "";
  model.Processes.front().Hidden = 3;
  std::vector<std::string> page;
  model.AddToHTMLLog(page, false, 0);
  const std::string hidden = With(page, "proc_700")[0];
  // rfind with position 0 can match only at the start of the line, so this checks the prefix: a
  // Hidden of 2 gives the row the danger colour.
  EXPECT_EQ(hidden.rfind(std::string("<TR bgColor=") + HtmlColorDanger, 0), 0u) << hidden;
  EXPECT_NE(hidden.find("c:\\w\\p&amp;q.exe"), std::string::npos);
  // The translated status, a comma, the facts; no command line after the label when there is none.
  EXPECT_NE(hidden.find("<TD>" + TranslateStr("$YTK0239") + ","), std::string::npos) << hidden;
  EXPECT_EQ(hidden.substr(hidden.size() - 2), ": ") << hidden;
  const std::string q = With(page, "proc_" + std::to_string(model.Processes.front().PID))[0];
  EXPECT_NE(q.find("<TD>?,"), std::string::npos) << q;
  EXPECT_NE(q.find("<BR>cmd "), std::string::npos);
}

TEST_F(ProcessReportTest, ModuleListGridAndSort) {
  model.CalcMD5 = false;
  // The fixture's own refresh has already cached facts with an MD5, so the cache has to be emptied
  // for the changed option to show.
  model.ClearCache();
  model.RefreshModuleList(12, false);
  EXPECT_EQ(model.ModulesCaption, "12 c:\\w\\a.exe");
  ASSERT_EQ(model.Modules.size(), 3u);
  EXPECT_EQ(model.ModuleCellText(1, 1), "0x00007FF800000000");
  EXPECT_EQ(model.ModuleCellText(1, 4), "--") << "a module's MD5 not computed";
  EXPECT_EQ(model.ModuleCellText(1, 6), "4096");
  EXPECT_EQ(model.ModuleCellText(5, 0), "");
  // By handle the order is x.dll (0x10000000), a.exe (0x140000000), shared.dll (0x7FF800000000).
  // Cut to 32 bits, shared.dll would become 0 and come first.
  model.ModuleSortColumn = 1;
  model.RefreshModuleList(12, true);
  EXPECT_EQ(model.Modules[0].Name, "x.dll") << "handles compared as 64-bit numbers";
  EXPECT_EQ(model.Modules[2].Name, "shared.dll");
  model.SortModules(6);
  EXPECT_EQ(model.Modules[0].Name, "x.dll") << "the size column keeps the order";
  // A list that cannot be read: only the id in the caption.
  model.RefreshModuleList(4242, true);
  EXPECT_TRUE(model.Modules.empty());
  EXPECT_EQ(model.ModulesCaption, "4242");
  std::vector<std::string> page;
  // With no modules the result is false, but the table is still closed and its footer, the line
  // before the last, shows zero for both counts.
  EXPECT_FALSE(model.AddDllsToHTMLLog(page, false, true));
  EXPECT_EQ(page.back(), "</TABLE>");
  EXPECT_NE(page[page.size() - 2].find("$YTK0540 - 0, $YTK0586 - 0"), std::string::npos) << page[page.size() - 2];
}

TEST_F(ProcessReportTest, QuarantineSkipsEachExecutableModule) {
  model.QuarantineUnknown();
  const std::string q = "|$YTK0975|Quarantine";
  // Each unknown process file comes first, then its unknown modules without the executable itself.
  // 56 is clean but still gives its shared.dll, 90 gives nothing, and a library loaded by several
  // processes is requested once for each of them.
  EXPECT_EQ(src.copies, (std::vector<std::string>{"c:\\w\\a.exe" + q, "c:\\w\\shared.dll" + q, "c:\\w\\x.dll" + q,
                                                  "c:\\w\\b.exe" + q, "C:\\W\\SHARED.DLL" + q,
                                                  "c:\\w\\shared.dll" + q, "c:\\w\\alone.exe" + q}));
  src.copies.clear();
  model.QuarantineUnknown(false);
  EXPECT_EQ(src.copies.size(), 3u) << "process files only";
}

TEST_F(ProcessReportTest, TheSystemCheckSectionFollowsItsOptions) {
  struct Row {
    const char* name;
    bool lib;
    int32_t mode;
    size_t tables;      // 2 with the merged table
    // Mode 0 gives five because the search is case-sensitive: two in 12, two in 56 and one in 90,
    // while the SHARED.DLL of 34 is not counted. The merged table has three.
    size_t dllLines;    // module links in the page
  } rows[] = {
      {"merged", true, 1, 2, 3},
      {"under each process", true, 0, 1, 5},
      {"processes only", false, 1, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TSysCheckOptions o;
    o.ProcessLib = r.lib;
    // Not the mode number AddToHTMLLog takes on the model: the merged table is 1 here and 2 there.
    // It matters only with ProcessLib set, as the last row shows with mode 1 and no module lines.
    o.ProcessMode = r.mode;
    std::unique_ptr<TReportSection> s = NewProcessReportSection(src, o);
    s->RefreshList();
    std::vector<std::string> page;
    s->AddToHTMLLog(page, false);
    EXPECT_EQ(With(page, "<TABLE").size(), r.tables);
    EXPECT_EQ(With(page, ".dll</a>").size(), r.dllLines);
  }
  // The XML filter: modes below 11 filter the process items too.
  for (int32_t mode : {0, 11}) {
    TSysCheckOptions o;
    o.XmlFilterMode = mode;
    std::unique_ptr<TReportSection> s = NewProcessReportSection(src, o);
    s->RefreshList();
    std::vector<std::string> xml;
    s->AddToXMLLog(xml, true);
    // With mode 11 the clean process 90 stays for its listed module good.dll, although that module
    // itself is filtered out. With mode 0 its modules no longer keep it.
    EXPECT_EQ(With(xml, "PID=\"90\"").size(), mode == 11 ? 1u : 0u) << mode;
    EXPECT_TRUE(With(xml, "good.dll").empty()) << "clean modules stay out";
  }
}

TEST(WindowGrid, CellTexts) {
  TWindowRec w;
  w.Handle = 0x1A2B;
  w.Left = -8;
  w.Top = 10;
  w.Right = 300;
  w.Bottom = 200;
  struct Row {
    int col;
    const char* want;
  } rows[] = {{0, "0x001A2B"}, {1, "$YTK0524"}, {2, "$YTK0492"}, {3, "-8,10 300,200"}, {4, "$YTK0525"}, {5, ""}};
  for (const Row& r : rows) EXPECT_EQ(WindowCellText(w, r.col), r.want) << r.col;
  w.Minimized = 1;
  w.Visible = 1;
  w.Title = "T";
  // The handle is padded to at least six hex digits and never cut: 0x1A2B shows as 0x001A2B, while
  // these nine digits show in full.
  w.Handle = 0x123456789;
  EXPECT_EQ(WindowCellText(w, 3), "$YTK4020");
  EXPECT_EQ(WindowCellText(w, 2), "$YTK0102");
  EXPECT_EQ(WindowCellText(w, 1), "T");
  EXPECT_EQ(WindowCellText(w, 0), "0x123456789");
  TRemovalSettings removal;
  removal.WorkFolderRoot = "C:\\ytk\\";
  // Only the last extension is replaced, so "lib.v2.dll" gives "lib.v2.mem". A name without one
  // just gets ".mem" added, and a separator is put in when the folder has none at its end.
  EXPECT_EQ(ModuleDumpFile(DumpFolder(removal), "c:\\w\\lib.v2.dll"), "C:\\ytk\\DMP\\lib.v2.mem");
  EXPECT_EQ(ModuleDumpFile("C:\\ytk\\DMP", "noext"), "C:\\ytk\\DMP\\noext.mem");
}

TEST(ProcessListByDriver, NoDriverGivesNothing) {
  InitLogSystem();
  // Starts with an entry so that the empty result shows the call clears the list instead of
  // leaving old entries when there is no driver.
  TNativeProcessList l = {{"x", 1}};
  CreateProcessListByPM(l);
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(KillProcessByPM(1234));
}

}  // namespace
}  // namespace ytk
