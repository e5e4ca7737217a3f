// The batch runs and the repair-wizard engine over script bases built with the format module,
// with a script host that plays each script by the markers in its text.
#include "engine/rules/qScriptRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ScriptRunFixtures.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

// Runs the wizard and the two system checks over installed bases and compares what they leave
// behind: scripts played, messages sent, log lines and report items. The wizard plays CHECK for
// each selected script, plays FIX where the level found reaches the fix threshold, and returns the
// number of findings. The system checks play each script once, without that pair. These traces
// pile up within a test, so several cases clear them between runs.
TEST_F(ScriptRuns, WizardOutsideCheckLevelsAnswersMinusOneButEmptiesItsSection) {
  InstallWizard({{1, "a", "L=3;"}});
  for (int level : {0, 4}) {
    // The old line is planted again for each level, so an empty section afterwards is the work of
    // the refused call itself.
    Ctx().XMLLogger.AddLine("WIZARD-TSW", "<OLD/>");
    EXPECT_EQ(ExecuteWizard("tsw", level, 2, nullptr, nullptr, false, -1), -1) << level;
    EXPECT_TRUE(Items().empty());
  }
  EXPECT_EQ(ExecuteWizard("nosuch", 2, 2, nullptr, nullptr, false, -1), -1);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(played.empty());
}

TEST_F(ScriptRuns, WizardCountsRepairsAndReportsItems) {
  InstallWizard({{1, "low", "L=1;"},
                 {2, "at-check", "L=2;"},
                 {3, "at-fix", "L=3;"},
                 {4, "fix-fails", "L=3; NOFIX"},
                 {5, "word", "L=abc;"},
                 {6, "broken", "BAD"},
                 {7, "raises", "THROW"},
                 {8, "after", "L=2;"},
                 {9, "fix-unchanged", "L=3; UNCHANGED"}});
  // Check level 2 counts ids 2, 3, 4, 8 and 9, which makes 5. Level 1, a level that is no number,
  // a broken script and one that raises are not findings, and id 8 shows that the run goes on
  // after the exception. With fix level 3 only ids 3, 4 and 9 are played again with FIX.
  EXPECT_EQ(ExecuteWizard("C:\\x\\..\\TSW.ytk", 2, 3, nullptr, nullptr, false, -1), 5);
  EXPECT_EQ(Items(), (std::vector<std::string>{" <WIZARD-TSW>", "  <ITEM ID=\"2\" Level=\"2\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"3\" Level=\"3\" Fixed=\"1\" />",
                                               "  <ITEM ID=\"4\" Level=\"3\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"8\" Level=\"2\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"9\" Level=\"3\" Fixed=\"0\" />", " </WIZARD-TSW>"}));
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"low:CHECK", "at-check:CHECK", "at-fix:CHECK", "at-fix:FIX",
                                                  "fix-fails:CHECK", "fix-fails:FIX", "word:CHECK", "broken:CHECK",
                                                  "raises:CHECK", "after:CHECK", "fix-unchanged:CHECK",
                                                  "fix-unchanged:FIX"}));
  // A repair is said only where Fix answered that its change took; the others are said not done.
  std::vector<std::string> repaired, notRepaired;
  int found = 0;
  for (const auto& [t, level] : logs) {
    if (t.find("$YTK1600") != std::string::npos) repaired.push_back(t + " " + std::to_string(level));
    if (t.find("$YTK5700") != std::string::npos) notRepaired.push_back(t + " " + std::to_string(level));
    // The blank after the second '>' keeps the " >>> " outcome lines out of this count.
    if (t.rfind(" >> ", 0) == 0 && level == kLogWarning) ++found;
  }
  EXPECT_EQ(repaired, std::vector<std::string>{" >>> at-fix - $YTK1600 2"});
  EXPECT_EQ(notRepaired, (std::vector<std::string>{" >>> fix-fails - $YTK5700 10", " >>> fix-unchanged - $YTK5700 10"}));
  EXPECT_EQ(found, 5);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), std::make_pair(std::string("MAIN-PROGRESS-POS"), std::string("0")));
  // The position goes back to 0 before the new maximum is set, and the maximum is the number of
  // scripts in the base, not of findings.
  EXPECT_EQ(sent[1], std::make_pair(std::string("MAIN-PROGRESS-MAX"), std::string("9")));
  EXPECT_EQ(sent.back(), std::make_pair(std::string("MAIN-STATUSBAR"), std::string("")));
}

// Fix answers 1 for a change made and read back, 2 for a cure line only offered; anything else
// is no repair. An offered line is never logged or reported as fixed.
TEST_F(ScriptRuns, WizardTellsRepairedOfferedAndNotRepairedApart) {
  InstallWizard({{1, "repaired", "L=3; F=1;"},
                 {2, "offered", "L=3; F=2;"},
                 {3, "three", "L=3; F=3;"},
                 {4, "negative", "L=3; F=-1;"},
                 {5, "word", "L=3; F=yes;"},
                 {6, "empty", "L=3; F=;"}});
  // Fix level 0 sends every finding to FIX. The result stays 6 because it counts what was found,
  // whatever the repair answered.
  EXPECT_EQ(ExecuteWizard("tsw", 2, 0, nullptr, nullptr, false, -1), 6);
  EXPECT_EQ(Items(), (std::vector<std::string>{" <WIZARD-TSW>", "  <ITEM ID=\"1\" Level=\"3\" Fixed=\"1\" />",
                                               "  <ITEM ID=\"2\" Level=\"3\" Fixed=\"0\" Offered=\"1\" />",
                                               "  <ITEM ID=\"3\" Level=\"3\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"4\" Level=\"3\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"5\" Level=\"3\" Fixed=\"0\" />",
                                               "  <ITEM ID=\"6\" Level=\"3\" Fixed=\"0\" />", " </WIZARD-TSW>"}));
  std::vector<std::pair<std::string, int32_t>> outcomes;
  for (const auto& l : logs)
    if (l.first.rfind(" >>> ", 0) == 0) outcomes.push_back(l);
  EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, int32_t>>{{" >>> repaired - $YTK1600", kLogWarning},
                                                                     {" >>> offered - $YTK7501", kLogInfo},
                                                                     {" >>> three - $YTK5700", kLogError},
                                                                     {" >>> negative - $YTK5700", kLogError},
                                                                     {" >>> word - $YTK5700", kLogError},
                                                                     {" >>> empty - $YTK5700", kLogError}}));
}

TEST_F(ScriptRuns, WizardFixLevelsAndScriptSelection) {
  InstallWizard({{5, "one", "L=1;"}, {12, "two", "L=3;"}});
  // With check level 2, "one" at level 1 is played but is no finding, so it never gets a FIX. A
  // script is selected by its stored id, 12, not by its position, and an id that matches nothing
  // gives 0 findings, not -1.
  struct Case {
    int32_t fix, id, want;
    std::vector<std::string> args;
  } cases[] = {
      {-1, -1, 1, {"one:CHECK", "two:CHECK"}},             // counts, never repairs (check level 2)
      {0, -1, 1, {"one:CHECK", "two:CHECK", "two:FIX"}},   // every detection is repaired
      {0, 12, 1, {"two:CHECK", "two:FIX"}},
      {0, 99, 0, {}},
  };
  for (const Case& c : cases) {
    // Without this, FileArgs would also list the scripts of the earlier cases.
    played.clear();
    EXPECT_EQ(ExecuteWizard("tsw", 2, c.fix, nullptr, nullptr, false, c.id), c.want) << c.fix << " " << c.id;
    EXPECT_EQ(FileArgs(), c.args) << c.fix << " " << c.id;
  }
}

TEST_F(ScriptRuns, WizardAppendsTheMainBlockOfThePlatform) {
  InstallWizard({{1, "a", "  function Check : integer; begin Result := 0; end;  "}});
  for (bool wide : {false, true}) {
    is64 = wide;
    played.clear();
    ExecuteWizard("tsw", 1, 1, nullptr, nullptr, false, -1);
    ASSERT_EQ(played.size(), 1u);
    // The blanks around the stored script are trimmed before the main block is joined on after a
    // line break; the block follows the platform flag set above.
    EXPECT_EQ(played[0].text, "function Check : integer; begin Result := 0; end;\r\n" + WizardMainBlock(wide));
  }
  EXPECT_NE(WizardMainBlock(true).find("IntToStr(Fix64)"), std::string::npos);
  EXPECT_NE(WizardMainBlock(true).find("IntToStr(Check64); end."), std::string::npos);
  // The block is pinned word for word because it is how the engine and a script talk: AFilename
  // picks the function, and its number comes back as text in OutRes. SUPERFIX switches ExtDelete
  // on before it calls Fix, and any other value runs Check.
  EXPECT_EQ(WizardMainBlock(false),
            " begin if AFilename = 'FIX' then OutRes := IntToStr(Fix) else if AFilename = 'SUPERFIX' then begin "
            "SetupYTK('ExtDelete=Y');OutRes := IntToStr(Fix); end else OutRes := IntToStr(Check); end.");
}

TEST_F(ScriptRuns, WizardStopEndsTheRunWithoutTheLastStatus) {
  InstallWizard({{1, "a", "L=2; STOP"}, {2, "b", "L=2;"}});
  // The script that raises the stop still has its own finding counted; the flag only keeps the
  // next one from being played.
  EXPECT_EQ(ExecuteWizard("tsw", 2, -1, nullptr, nullptr, false, -1), 1);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"a:CHECK"}));
  EXPECT_NE(sent.back().first, "MAIN-STATUSBAR");
}

TEST_F(ScriptRuns, WizardLevelIsEscapedInTheReport) {
  // The level text begins with a digit but is rejected as a whole, not read as 2, so its quote and
  // tag never reach the section.
  InstallWizard({{1, "a", "L=2\"/><X a=\";"}});
  EXPECT_EQ(ExecuteWizard("tsw", 1, -1, nullptr, nullptr, false, -1), 0);  // not a number: no finding
  EXPECT_TRUE(Items().empty());
}

TEST_F(ScriptRuns, SysCheckRunsEveryScriptWithProgressAndLogsBrokenOnes) {
  InstallSysChk("syscheck.ytk", {{"first", "ok"}, {"second", "BAD text"}, {"third", "ok"}});
  ExecuteSysChkEV(nullptr);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"first:", "second:", "third:"}));
  EXPECT_EQ(played[1].text, "BAD text");
  // Position 0 comes twice, once as the reset and once for the first script. Each position is the
  // zero-based index sent before its script runs, so the last one is 2 under a maximum of 3.
  std::vector<std::pair<std::string, std::string>> want = {
      {"MAIN-PROGRESS-POS", "0"},  {"MAIN-PROGRESS-MAX", "3"},        {"MAIN-PROGRESS-POS", "0"},
      {"MAIN-STATUSBAR", "$YTK0747 first"}, {"MAIN-PROGRESS-POS", "1"}, {"MAIN-STATUSBAR", "$YTK0747 second"},
      {"MAIN-PROGRESS-POS", "2"},  {"MAIN-STATUSBAR", "$YTK0747 third"}, {"MAIN-STATUSBAR", ""}};
  EXPECT_EQ(sent, want);
  // The log names the failing script by zero-based index, here 1 for the second, then gives its
  // text as a plain line.
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK0664 1 \"second\"", kLogError},
                                                                 {"BAD text", kLogPlain}}));

  // The vulnerability base logs only the index and sends no closing status.
  played.clear();
  sent.clear();
  logs.clear();
  InstallSysChk("sysipu.ytk", {{"v1", "BAD"}});
  ExecuteSysChkIPU(nullptr);
  EXPECT_EQ(logs, (std::vector<std::pair<std::string, int32_t>>{{"$YTK0664 0", kLogError}}));
  EXPECT_EQ(sent.back(), std::make_pair(std::string("MAIN-STATUSBAR"), std::string("$YTK0747 v1")));
}

TEST_F(ScriptRuns, SysCheckPausesStopsAndEndsOnAnException) {
  InstallSysChk("syscheck.ytk", {{"a", "ok"}, {"b", "ok"}, {"c", "THROW"}, {"d", "ok"}});
  // Paused before the first script; the pump releases it.
  Ctx().PauseFlag = 1;
  // The run calls the pump while it waits, and in this single-threaded test that is the only place
  // where the flag can be cleared.
  onPump = [] { Ctx().PauseFlag = 0; };
  ExecuteSysChkEV(nullptr);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"a:", "b:", "c:"}));  // the exception ends the loop
  ASSERT_GE(sent.size(), 4u);
  // Entries 0 and 1 are the progress reset and maximum, so both pause messages come before the
  // first script's own status.
  EXPECT_EQ(sent[2], std::make_pair(std::string("MAIN-STATUSBAR"), std::string("$YTK0701")));
  EXPECT_EQ(sent[3], std::make_pair(std::string("MAIN-STATUSBAR"), std::string("$YTK0965")));

  // A stop while paused ends the run before the next script.
  played.clear();
  Ctx().PauseFlag = 1;
  // The pause flag stays set here, so the wait itself has to notice the stop or the run would
  // never return.
  onPump = [] { Ctx().StopFlag = 1; };
  ExecuteSysChkEV(nullptr);
  EXPECT_TRUE(played.empty());

  // The flags outlive a run, so the part above would otherwise keep the next run from playing
  // anything.
  Ctx().PauseFlag = 0;
  Ctx().StopFlag = 0;
  onPump = nullptr;
  // Here the stop comes from inside a playing script: "a" is finished and the flag is honoured
  // before "b".
  InstallSysChk("syscheck.ytk", {{"a", "STOP"}, {"b", "ok"}});
  played.clear();
  ExecuteSysChkEV(nullptr);
  EXPECT_EQ(FileArgs(), (std::vector<std::string>{"a:"}));
}

TEST_F(ScriptRuns, NoScriptHostIsLoggedAndRunsNothing) {
  InstallWizard({{1, "a", "L=3;"}});
  ScriptRunHooks.NewUserScript = nullptr;
  // A missing host gives -1, as a refused level does, so it cannot be mistaken for a run with 0
  // findings.
  EXPECT_EQ(ExecuteWizard("tsw", 2, 2, nullptr, nullptr, false, -1), -1);
  ExecuteSysChkEV(nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].second, kLogError);
}

}  // namespace
}  // namespace ytk
