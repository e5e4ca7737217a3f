// The process list over fake sources: the merge of the five sources, the file-facts cache, the
// System process, the sort by column and ending a process.
#include "investigate/uProcessView.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/qLogSystem.h"
#include "core/qText.h"

namespace ytk {
namespace {

class FakeSources : public IProcessSources {
 public:
  std::vector<TProcessInfo> ordinary;
  TNativeProcessList native, unhooked, hidden, driver;
  std::map<uint32_t, int32_t> wow;
  std::set<uint32_t> running;
  std::vector<std::string> calls;
  int facts = 0;
  bool nt = true;

  bool IsNT() override { return nt; }
  void Ordinary(std::vector<TProcessInfo>& l) override { l = ordinary; }
  bool Native(TNativeProcessList& l) override { l = native; return true; }
  bool Unhooked(TNativeProcessList& l) override { l = unhooked; return false; }
  bool Hidden(TNativeProcessList& l) override { l = hidden; return true; }
  void ByDriver(TNativeProcessList& l) override { l = driver; }
  std::string CommandLine(uint32_t pid) override { return "cmd " + std::to_string(pid); }
  int32_t Wow64(uint32_t pid) override { return wow.count(pid) ? wow[pid] : -1; }
  std::string ResolveFile(const std::string& p) override { return p.find('\\') == std::string::npos ? "C:\\W\\" + p : p; }
  void VersionTexts(const std::string& f, std::string& d, std::string& c) override {
    ++facts;
    d = "Descr of " + ExtractName(f);
    c = "(c) " + ExtractName(f);
  }
  std::string MD5(const std::string& f) override { return "MD5" + std::to_string(f.size()); }
  int32_t CheckFile(const std::string& f) override { return EndsText("good.exe", f) ? 0 : -1; }
  bool InCatalog(const std::string& f) override { return EndsText("signed.exe", f); }
  bool Kill(uint32_t pid) override {
    calls.push_back("kill " + std::to_string(pid));
    return false;
  }
  bool Exists(uint32_t pid) override { return running.count(pid) != 0; }
  bool KillByDriver(uint32_t pid) override {
    calls.push_back("driver " + std::to_string(pid));
    return true;
  }

 private:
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
  ProcessModelTest() : model(src) {
    InitLogSystem();
    src.ordinary = {Proc(4, "system"), Proc(500, "c:\\w\\good.exe"), Proc(600, "c:\\w\\b.exe")};
    // Repeats are never added again; the first source that brought an id gives its Hidden.
    src.native = {{"  c:\\w\\b.exe  ", 600}, {" c:\\w\\denied.exe ", 700}, {"   ", 710}};
    src.unhooked = {{"c:\\w\\patched.exe", 800}, {"c:\\w\\denied.exe", 700}};
    src.hidden = {{"c:\\w\\owner.exe", 900}, {"c:\\w\\patched.exe", 800}};
    src.driver = {{"c:\\w\\drv.exe", 950}, {"c:\\w\\owner.exe", 900}};
    src.wow = {{500, 0}, {600, 1}};
  }
  const TProcessFileInfo* Row(uint32_t pid) const {
    for (const TProcessFileInfo& r : model.Processes)
      if (r.PID == pid) return &r;
    return nullptr;
  }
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
  EXPECT_EQ(Row(4)->CheckResult, 0) << "the System process is always clean";
  EXPECT_EQ(Row(500)->CheckResult, 0);
  EXPECT_EQ(Row(1100)->CheckResult, 0) << "a file in a catalogue";
  EXPECT_EQ(Row(600)->CheckResult, -1);
  EXPECT_EQ(Row(1000)->MD5, Row(500)->MD5) << "the same file in other letter case comes from the cache";
  const int read = src.facts;
  EXPECT_EQ(read, 9) << "one read per distinct file";
  model.RefreshList();
  EXPECT_EQ(src.facts, read) << "a second refresh reads nothing again";
  // A changed option takes effect once the cache is emptied.
  model.CalcMD5 = false;
  model.CheckWinTrust = false;
  model.ClearCache();
  model.RefreshList();
  EXPECT_EQ(src.facts, 2 * read);
  EXPECT_EQ(Row(500)->MD5, "??");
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
  model.Sort(0);
  EXPECT_EQ(model.Processes.front().Name, "   ");
  EXPECT_EQ(model.Processes[1].Name, "b.exe");
  const std::vector<uint32_t> byName = pids();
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
  SortProcessInfo(a, 4);
  EXPECT_EQ(a[0].MD5, "B");
  // PIDs as unsigned numbers.
  a[0].PID = 0x80000000u;
  a[1].PID = 5;
  SortProcessInfo(a, 1);
  EXPECT_EQ(a[0].PID, 5u);
}

TEST_F(ProcessModelTest, BitnessColumn) {
  model.RefreshList();
  model.Sort(1);
  EXPECT_EQ(model.CellText(1, 8), "x64");
  EXPECT_EQ(model.CellText(2, 8), "x32") << "a WOW64 process";
  EXPECT_EQ(model.CellText(3, 8), "x64") << "a process that cannot be opened keeps Wow64 0";
  EXPECT_EQ(model.CellText(99, 0), "") << "no row";
}

TEST_F(ProcessModelTest, TheDriverEndsOnlyAProcessThatOutlivedTheSystem) {
  model.RefreshList();
  model.Sort(1);
  src.running = {600};
  EXPECT_FALSE(model.Terminate(1));  // 500: gone after the system's attempt
  EXPECT_TRUE(model.Terminate(2));   // 600: still there
  EXPECT_FALSE(model.Terminate(-1));
  EXPECT_EQ(src.calls, (std::vector<std::string>{"kill 500", "kill 600", "driver 600"}));
}

TEST(ProcessListByDriver, NoDriverGivesNothing) {
  InitLogSystem();
  TNativeProcessList l = {{"x", 1}};
  CreateProcessListByPM(l);
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(KillProcessByPM(1234));
}

}  // namespace
}  // namespace ytk
