// The keyboard-hook modules list over a fake own process: the reasons in their order of
// precedence, the side-by-side folders, the modules a hunter run brings, the score text, the
// report and a missing base.
#include "investigate/processes/uKeyloggerManager.h"

#include <gtest/gtest.h>

#include <set>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/bases/qRootkitBase.h"

namespace ytk {
namespace {

// Tests TKeyloggerModel, which lists modules loaded into its own process that do not belong there.
// FakeKeyloggerSources plays the process, the base of known names, the file check, the score and
// the hunter, and FakePaths the folders on disk. A refresh loads the base, reads the modules, runs
// the hunter and reads the modules again; the fake switches from before to after when the hunter
// runs, so a module can appear in between. The calls list records that order, and each test then
// compares files and reasons with what it laid out.
class FakePaths : public IPathEnv {
 public:
  std::set<std::string> files;  // upper case
  std::string WindowsFolder() override { return "C:\\Windows\\"; }
  std::string SystemFolder() override { return "C:\\Windows\\System32\\"; }
  std::string SysWow64Folder() override { return "C:\\Windows\\SysWOW64\\"; }
  std::string TempFolder() override { return "C:\\Temp\\"; }
  // The query is raised to upper case and the set is not, so an entry written in lower case would
  // not be found.
  bool FileExists(const std::string& p) override { return files.count(AnsiUpperCase(p)) != 0; }
  bool DirectoryExists(const std::string&) override { return false; }
  std::string SearchOnPath(const std::string&, const std::string&) override { return {}; }
  bool ExpandEnvironment(const std::string& t, std::string* out) override {
    *out = t;
    return true;
  }
  std::string GetEnv(const std::string&) override { return {}; }
};

// The handle doubles as the module's base address, by which the fake sources pick out single
// modules (0x2700 and 0x5000 below).
TModuleInfo HookedModule(uint64_t handle, const std::string& file) {
  TModuleInfo m;
  m.Handle = handle;
  m.Size = 0x2000;
  m.FileName = file;
  return m;
}

class FakeKeyloggerSources : public IKeyloggerSources {
 public:
  FakeKeyloggerSources() : base("") {
    // Being in this base is not enough to stay off the list: comctl32.dll, mine.dll and hook.dll
    // are all named here and are still listed when the folder or the moment of loading is wrong.
    for (const char* n : {"user32.dll", "kernel32.dll", "comctl32.dll", "gdiplus.dll", "mine.dll", "hook.dll"})
      base.ModuleNames.push_back({n, 0});
  }
  bool loads = true;
  TKeyloggerBase base;
  std::vector<TModuleInfo> before, after;
  std::set<uint64_t> otherImage;  // bases whose path names another file
  FakePaths paths;
  char separator = ',';
  std::vector<std::string> calls, copies;

  bool LoadBases() override {
    calls.push_back("load");
    return loads;
  }
  const TKeyloggerBase& Base() override { return base; }
  void OwnModules(std::vector<TModuleInfo>& l) override {
    calls.push_back("modules");
    // The answer depends on whether RunHunter has been called, which gives the model two different
    // readings within one refresh.
    l = hunted ? after : before;
  }
  void RunHunter() override {
    calls.push_back("hunter");
    hunted = true;
  }
  std::string OwnExe() override { return "C:\\YTK\\ytk.exe"; }
  bool SameImage(const std::string&, uint64_t b) override { return otherImage.count(b) == 0; }
  IPathEnv& Paths() override { return paths; }
  // The check looks only at the end of the name, so the comctl32.dll from the other vendor's
  // folder is listed and known at the same time.
  int32_t CheckFile(const std::string& f) override { return EndsText("comctl32.dll", f) ? 0 : -1; }
  // -1 stands for a file without a score. 87.25 lies halfway between two one-decimal values, so it
  // also shows which way the text rounds.
  double Probability(const std::string& f) override { return EndsText("hook.dll", f) ? 87.25 : -1; }
  bool ScoreProfileLoaded() override { return profile; }
  bool profile = true;
  std::string HunterReport(uint64_t b, uint64_t) override { return b == 0x5000 ? "keys read" : ""; }
  void CopyToQuarantine(const std::string& f, const std::string& reason, const std::string& store) override {
    copies.push_back(f + "|" + reason + "|" + store);
  }
  char DecimalSeparator() override { return separator; }
  // Nothing sets this back, so a second full refresh in one test would read after both times and
  // see no new module.
  bool hunted = false;
};

class KeyloggerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only these two exist in the system folder. That is why kernel32.dll loaded from elsewhere
    // gets a reason of its own, while mine.dll, known but without a system copy, gets another.
    src.paths.files = {"C:\\WINDOWS\\SYSTEM32\\USER32.DLL", "C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL"};
    src.before = {
        HookedModule(0x1000, "C:\\YTK\\ytk.exe"),
        HookedModule(0x1100, "c:\\ytk\\YTK.EXE"),  // the program again, under another spelling
        HookedModule(0x2000, "C:\\Windows\\System32\\user32.dll"),
        HookedModule(0x2100, "C:\\YTK\\kernel32.dll"),  // a system module from the program folder
        HookedModule(0x2200, "C:\\Windows\\WinSxS\\amd64_microsoft.windows.common-controls_1\\comctl32.dll"),
        HookedModule(0x2300, "C:\\Windows\\WinSxS\\wow64_microsoft.windows.gdiplus_1\\gdiplus.dll"),
        HookedModule(0x2400, "C:\\Windows\\WinSxS\\x86_other.vendor_1\\comctl32.dll"),
        HookedModule(0x2500, "C:\\Tools\\unknown.dll"),
        HookedModule(0x2600, "C:\\Tools\\mine.dll"),
        HookedModule(0x2700, "C:\\Windows\\System32\\user32.dll"),  // its path names another file
    };
    src.otherImage = {0x2700};
    src.after = src.before;
    src.after.push_back(HookedModule(0x5000, "C:\\Users\\x\\hook.dll"));
  }
  // Keeps the model's order, so the comparison checks the order of the rows as well as the
  // reasons.
  std::vector<std::pair<std::string, std::string>> Listed() const {
    std::vector<std::pair<std::string, std::string>> r;
    for (const TKeyloggerInfo& e : model.Items) r.emplace_back(e.File, e.Reason);
    return r;
  }
  FakeKeyloggerSources src;
  TKeyloggerModel model{src};
};

TEST_F(KeyloggerModelTest, ReasonsAndTheModulesTheHunterBrought) {
  model.RefreshList();
  // The second reading has to follow the hunter, otherwise there would be nothing to compare the
  // first one with.
  EXPECT_EQ(src.calls, (std::vector<std::string>{"load", "modules", "hunter", "modules"}));
  // Eleven modules give six rows. Both spellings of the program, the user32.dll in its proper
  // place and the two Microsoft side-by-side copies are left out. The user32.dll at 0x2700 has the
  // right path, yet it is listed because its image is another file.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"C:\\YTK\\kernel32.dll", "$YTK0727"},
      {"C:\\Windows\\WinSxS\\x86_other.vendor_1\\comctl32.dll", "$YTK0728"},
      {"C:\\Tools\\unknown.dll", "$YTK0726"},
      {"C:\\Tools\\mine.dll", "$YTK0728"},
      {"C:\\Windows\\System32\\user32.dll", "$YTK0737"},
      {"C:\\Users\\x\\hook.dll", "$YTK0933"},
  };
  EXPECT_EQ(Listed(), want);
  const TKeyloggerInfo& hook = model.Items.back();
  EXPECT_EQ(hook.HunterReport, "keys read");
  // 87.25 becomes 87,3: the half is rounded up.
  EXPECT_EQ(model.CellText(5, 2), "87,3%") << "the user's separator";
  EXPECT_EQ(model.CellText(0, 2), "$YTK3313") << "not scored";
  src.profile = false;
  // No refresh comes between the change and this line: the score text is made when the cell is
  // asked for, from the current profile and separator.
  EXPECT_EQ(model.CellText(0, 2), "$YTK3312") << "no profile to score with";
  EXPECT_EQ(model.CellText(5, 2), "87,3%");
  src.profile = true;
  src.separator = '.';
  EXPECT_EQ(model.CellText(5, 2), "87.3%");

  std::vector<std::string> page;
  model.AddToHTMLLog(page, false);
  // Two opening lines, six rows and two closing ones, so the last row is at index 7 and the
  // summary at 8.
  ASSERT_EQ(page.size(), 2u + 6u + 2u);
  EXPECT_EQ(page[7], std::string("<TR bgColor=") + HtmlColorNormal + "><TD>C:\\Users\\x\\hook.dll<TD>&#36;YTK0933<TD>87.3%")
      << "the translated reason is machine text";
  // Six listed and one known, the side-by-side comctl32.dll.
  EXPECT_EQ(page[8], std::string("<TR bgColor=") + HtmlColorFooter + "><TD colspan=7>$YTK0541 - 6, $YTK0586 - 1");

  model.QuarantineUnknown();
  EXPECT_EQ(src.copies.size(), 5u) << "the known-clean side-by-side copy stays";
  EXPECT_EQ(src.copies.back(), "C:\\Users\\x\\hook.dll|$YTK0973|Quarantine");
}

TEST_F(KeyloggerModelTest, SameCountAfterTheHunterAndAMissingBase) {
  // Without a module more after the run nothing is added, even a changed one.
  src.after = src.before;
  // Both lists have ten modules, so the hook.dll that took the place of the last one goes
  // unnoticed. The five rows all come from the first reading.
  src.after.back().FileName = "C:\\Users\\x\\hook.dll";
  model.RefreshList();
  EXPECT_EQ(model.Count(), 5);
  // No base: an empty list, nothing else asked.
  src.loads = false;
  src.calls.clear();
  model.RefreshList();
  // The five rows of the earlier refresh are cleared as well, so a missing base does not leave
  // stale results on view.
  EXPECT_EQ(model.Count(), 0);
  EXPECT_EQ(src.calls, (std::vector<std::string>{"load"}));
  std::vector<std::string> page;
  model.AddToHTMLLog(page, false);
  ASSERT_EQ(page.size(), 4u);
  EXPECT_NE(page[2].find(" - 0, $YTK0586 - 0"), std::string::npos);
  EXPECT_EQ(model.CellText(0, 0), "");
}

}  // namespace
}  // namespace ytk
