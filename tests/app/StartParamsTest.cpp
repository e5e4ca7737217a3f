// Start-up parameters and profiles without a window: the splitter, the parameter list, the
// Boolean texts, the key table against a recording settings target and the profile lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "app/startup/uStartParams.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk::app {
namespace {

using Strings = std::vector<std::string>;

// A double quote is dropped and switches whether blanks separate items, wherever it stands in a
// word: a"b c"d gives the one item ab cd. An empty pair of quotes still yields an empty item,
// while a run of blanks or tabs yields none, and an unclosed quote runs to the end of the line.
TEST(CommandLineSplit, FollowsTheProgramsOwnRules) {
  struct Row {
    const char* line;
    Strings expected;
  } rows[] = {
      {R"("C:\ytk\ytk.exe" RUN=Y)", {R"(C:\ytk\ytk.exe)", "RUN=Y"}},
      // No backslash escapes: the folder keeps its trailing backslash and the quote closes.
      {R"(ytk SCAN="C:\My Dir\" RUN=Y)", {"ytk", R"(SCAN=C:\My Dir\)", "RUN=Y"}},
      {R"(ytk "SCRIPT=C:\My Scripts\a.pas")", {"ytk", R"(SCRIPT=C:\My Scripts\a.pas)"}},
      {"ytk   a\tb  ", {"ytk", "a", "b"}},
      {R"(ytk "" x)", {"ytk", "", "x"}},
      {R"(ytk a"b c"d)", {"ytk", "ab cd"}},
      {R"(ytk "unclosed tail)", {"ytk", "unclosed tail"}},
      {R"(ytk C:\a\\ b\")", {"ytk", R"(C:\a\\)", R"(b\)"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(SplitCommandLine(r.line), r.expected) << r.line;
}

// The round trip matters because the two functions must agree: whatever QuoteParam wraps has to
// come out of SplitCommandLine as one item, including an empty string and a path that ends in a
// backslash.
TEST(CommandLineSplit, QuotedItemsComeBackWhole) {
  const Strings items = {R"(SCRIPT=C:\My Scripts\a.pas)", "RUN=Y", R"(SCAN=C:\My Dir\)", "", "a\"b"};
  // The program path takes place 0, so items[i] is expected at back[i + 1].
  std::string line = "\"C:\\ytk.exe\"";
  for (const auto& i : items) line += " " + QuoteParam(i);
  const Strings back = SplitCommandLine(line);
  // Stops the test on a wrong count, because the lines below index back up to 5.
  ASSERT_EQ(back.size(), items.size() + 1) << line;
  // The loop ends before the fifth item, which contains a quote and so cannot come back unchanged;
  // it is checked on its own below.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(back[i + 1], items[i]);
  EXPECT_EQ(back[5], "ab");  // no quote survives the splitter
  // An item without blanks or quotes gets no quotes added.
  EXPECT_EQ(QuoteParam("RUN=Y"), "RUN=Y");
}

// Keys compare without regard to case, and the replacing item keeps its own spelling: script=C:\B
// takes the place of SCRIPT=C:\A ahead of RUN=Y. The scan-area keys are exempt from replacing, so
// Value has several matches there and returns the first, C:\A. An item without an equal sign reads
// back as an empty value, the same as an absent key.
TEST(ParamList, AddParamReplacesInPlaceAndFirstItemWins) {
  struct Row {
    const char* name;
    Strings added;
    Strings expected;
    const char* key;
    const char* value;
  } rows[] = {
      {"later value replaces at the first place", {"SCRIPT=C:\\A", "RUN=Y", "script=C:\\B"}, {"script=C:\\B", "RUN=Y"}, "Script", "C:\\B"},
      {"every scan-area item is kept", {"SCAN=C:\\A", "NoScan=C:\\A\\x", "scan=C:\\B", "SCANFILE=C:\\f", "ScanFile=C:\\g"},
       {"SCAN=C:\\A", "NoScan=C:\\A\\x", "scan=C:\\B", "SCANFILE=C:\\f", "ScanFile=C:\\g"}, "Scan", "C:\\A"},
      {"empty value deletes", {"ScanProcess=N", "RUN=Y", "ScanProcess="}, {"RUN=Y"}, "ScanProcess", ""},
      {"item trimmed", {"  RUN=Y  ", "RUN=N"}, {"RUN=N"}, "RUN", "N"},
      {"a blank before = is part of the key", {"  RUN = Y  ", "RUN=N"}, {"RUN = Y", "RUN=N"}, "RUN", "N"},
      {"plain paths kept in order", {" C:\\x ", "C:\\x"}, {"C:\\x", "C:\\x"}, "C:\\x", ""},
      {"value keeps its later equal signs", {"IncludeFiles=a=b"}, {"IncludeFiles=a=b"}, "includefiles", "a=b"},
  };
  for (const auto& r : rows) {
    // A new list for each row, since AddParam acts on what earlier calls left behind.
    TParamList list;
    for (const auto& a : r.added) list.AddParam(a);
    EXPECT_EQ(list.Items, r.expected) << r.name;
    EXPECT_EQ(list.Value(r.key), r.value) << r.name;
  }
  // A blank before "=" stays part of the key when read back from a list not built by AddParam.
  TParamList raw({"RUN =Y", "RUN=N"});
  // The first item's key is "RUN " with its blank, so the lookup passes over it and finds N in the
  // second.
  EXPECT_EQ(raw.Value("RUN"), "N");
}

TEST(ParamCollector, ProfilesAtTheirPlaceOnceEach) {
  ytktest::TempDir dir;
  const std::string own = dir.File("ytk.prf"), other = dir.File("other.prf");
  // ScanProcess and CheckLSP are in this profile so that later arguments have something to delete
  // and to replace; SCAN is there to show that command-line folders are added to the profile's
  // folder.
  ASSERT_TRUE(ytktest::WriteFileBytes(own, "ScanProcess=N\r\nSCAN=C:\\P\r\nCheckLSP=N\r\n"));
  ASSERT_TRUE(ytktest::WriteFileBytes(other, "CheckLSP=Y\r\nDelVir=Y\r\n"));
  TParamCollector c;
  // The program's own profile goes in before the arguments, so that an argument can override or
  // delete what it set.
  c.LoadProfile(own);
  // ScanProcess= deletes the profile's line. The other profile is named twice, the second time in
  // lower case with blanks around the equal sign, and the own profile is named again in upper
  // case; both repeats must be recognised as read already.
  for (const std::string& arg : Strings{"SCAN=C:\\A", "SCAN=C:\\B", "ScanProcess=", "PROFILE=" + other,
                                " profile = " + other, "PROFILE=" + AnsiUpperCase(own), "PROFILE=" + dir.File("none.prf")})
    c.AddArgument(arg);
  // CheckLSP=Y stands in the place of the own profile's CheckLSP=N, while DelVir=Y is new and goes
  // to the end. A second read of the own profile would show here, as it would bring ScanProcess=N
  // back and turn CheckLSP to N again.
  EXPECT_EQ(c.Params.Items, (Strings{"SCAN=C:\\P", "CheckLSP=Y", "SCAN=C:\\A", "SCAN=C:\\B", "DelVir=Y"}));
  EXPECT_EQ(c.LoadedProfiles, (Strings{own, other}));
  // Only the profile that could not be read is listed, not the ones read once already.
  EXPECT_EQ(c.UnreadProfiles, (Strings{dir.File("none.prf")}));
}

// ParseBool takes text in the ANSI code page, so the Cyrillic literals are converted first.
// Surrounding blanks and case do not matter, but the whole word must match: yess falls to the
// default, as do TRUE and -1, although 2 counts as true.
TEST(ParseBool, LatinCyrillicNumbersAndTheDefault) {
  struct Row {
    std::string text;
    int expected;  // 1 true, 0 false, -1 the default
  } rows[] = {
      {"yes", 1}, {" y ", 1}, {"2", 1}, {ToAnsi("да"), 1}, {ToAnsi("Да"), 1}, {"1", 1},
      {"0", 0}, {"no", 0}, {ToAnsi("нет"), 0}, {"N", 0}, {" n", 0},
      {"TRUE", -1}, {"-1", -1}, {"", -1}, {"  ", -1}, {"yess", -1},
  };
  for (const auto& r : rows) {
    // Each text runs with both defaults, so a parsed result cannot pass merely because it equals
    // the default.
    for (bool def : {false, true}) {
      const bool want = r.expected < 0 ? def : r.expected == 1;
      EXPECT_EQ(ParseBool(r.text, def), want) << AnsiToUtf8(r.text) << " default " << def;
    }
  }
  EXPECT_EQ(BoolToYN(true), "Y");
  EXPECT_EQ(BoolToYN(false), "N");
}

// The window's settings as a recording fake, started at the window's defaults.
class FakeTarget : public TStartTarget {
 public:
  // Checks not named here stay false through the member initialiser. The expected values in the
  // tests below are differences from this state, so changing a default here changes what many rows
  // must list.
  FakeTarget() {
    for (TStartCheck c : {scCheckProcess, scEvSysCheck, scEvSysIPU, scCheckArchives, scCheckRootKit, scCheckLSP,
                          scKeyloggerSearch, scSearchTrojanPorts, scExtFileDelete, scCheckNTFSStream})
      checks[c] = true;
    numbers[snMaxArcSize] = 10;
    // This is a position, not the EvLevel value: the key counts the other way, with position = 3 -
    // EvLevel. Position 1 is saved as EvLevel=2, and EvLevel=0 sets position 3.
    numbers[snEvLevelPosition] = 1;
  }
  bool GetCheck(TStartCheck c) const override { return checks[c]; }
  void SetCheck(TStartCheck c, bool v) override { checks[c] = v; }
  int32_t GetNumber(TStartNumber n) const override { return numbers[n]; }
  void SetNumber(TStartNumber n, int32_t v) override { numbers[n] = v; }
  std::string GetText(TStartText t) const override { return texts[t]; }
  void SetText(TStartText t, const std::string& v) override { texts[t] = v; }
  // The kinds are recorded in a fixed order, whatever order the item named them in. A call with no
  // kind leaves the bare word "drives", which differs from no call at all.
  void SelectDrives(bool hdd, bool cdrom, bool fdd) override {
    calls.push_back(std::string("drives") + (hdd ? " HDD" : "") + (cdrom ? " CDROM" : "") + (fdd ? " FDD" : ""));
  }
  // The call is recorded before the answer is looked up, so a refused path still shows in calls.
  TScanTarget SetTreePath(const std::string& path, bool checked) override {
    calls.push_back((checked ? "check " : "uncheck ") + path);
    return Answer(path);
  }
  TScanTarget AddScanFile(const std::string& path) override {
    calls.push_back("file " + path);
    return Answer(path);
  }
  TScanTarget Answer(const std::string& path) const {
    auto it = targets.find(path);
    return it == targets.end() ? TScanTarget::kTaken : it->second;
  }
  // SaveParams turns these into its Scan= lines; applying parameters does not fill them, it only
  // records calls.
  Strings CheckedFolders() const override { return folders; }

  bool checks[scCheckCount] = {};
  int32_t numbers[snNumberCount] = {};
  std::string texts[stTextCount];
  // Drives, folders and files share the one calls list, so a test can check the order between the
  // kinds as well as within one.
  Strings calls, folders;
  std::map<std::string, TScanTarget> targets;  // what a path answers; absent: taken
};

// The outcome of one ApplyParams run. The before target stays at the defaults and after takes the
// changes, so comparing the two shows what the items did.
struct Applied {
  FakeTarget before, after;
  TStartOptions options;
  Strings log;
};

Applied Apply(const Strings& items, TApplyMode mode = TApplyMode::WholeList) {
  Applied a;
  // A fixed program folder makes the full path of a bare SpoolLog name predictable.
  a.options.ProgramDir = "C:\\ytk\\";
  a.after = a.before;
  // The callback refers to the local result, so it may be used only while ApplyParams is running.
  ApplyParams(items, a.after, a.options, mode, [&](const std::string& line) { a.log.push_back(line); });
  return a;
}

// The checks that differ from the defaults, by name.
std::map<int, bool> ChangedChecks(const Applied& a) {
  // Only differing entries go in, so comparing the map with a row's expectation also catches a
  // check that changed without being named there.
  std::map<int, bool> out;
  for (int c = 0; c < scCheckCount; ++c)
    if (a.before.checks[c] != a.after.checks[c]) out[c] = a.after.checks[c];
  return out;
}
std::map<int, int32_t> ChangedNumbers(const Applied& a) {
  std::map<int, int32_t> out;
  for (int n = 0; n < snNumberCount; ++n)
    if (a.before.numbers[n] != a.after.numbers[n]) out[n] = a.after.numbers[n];
  return out;
}

// A setting that ends at its default must not appear in a row's maps. ScanFilesMode=0 with
// ScanAllFiles=Y therefore expects nothing, because the mode wins and 0 is the default, while
// ScanAllFiles=Y alone gives file type 1. In the RootKitDetect row the search box is back on, so
// only the kernel box is listed.
TEST(ApplyParams, ChecksFollowTheTableAndItsPrecedence) {
  struct Row {
    const char* name;
    Strings items;
    std::map<int, bool> checks;
    // Numbers are treated in two ways: MaxArcSize=500 is cut to 100, but EvLevel=4 or ModeVirus=3
    // is ignored and leaves the setting as it was.
    std::map<int, int32_t> numbers;
  } rows[] = {
      {"plain booleans", {"ScanProcess=N", "UseInfected=Y", "ExtEvCheck=1", "DelVir=Y", "ExtFileDelete=no"},
       {{scCheckProcess, false}, {scInfected, true}, {scExtEv, true}, {scDeleteVirus, true}, {scExtFileDelete, false}}, {}},
      {"an unparsable boolean takes the default", {"ScanProcess=TRUE", "UseQuarantine=maybe"}, {}, {}},
      {"AntiRootKitSystem decides the user box", {"AntiRootKitSystem=Y", "AntiRootKitSystemUser=N"},
       {{scAntiRootKitSystemUser, true}, {scAntiRootKitSystemKernel, true}}, {}},
      {"a rootkit box checks the rootkit search", {"RootKitDetect=N", "AntiRootKitSystemKernel=Y"},
       {{scAntiRootKitSystemKernel, true}}, {}},
      {"AutoRepairLSP only with CheckLSP", {"AutoRepairLSP=Y", "CheckLSP=N"}, {{scCheckLSP, false}}, {}},
      {"AutoRepairLSP with CheckLSP", {"AutoRepairLSP=Y"}, {{scAutoRepairLSP, true}}, {}},
      {"RepGoodCheck only with RepGoodFiles", {"RepGoodCheck=Y"}, {}, {}},
      {"RepGoodCheck with RepGoodFiles", {"RepGoodCheck=Y", "RepGoodFiles=Y"}, {{scRepGood, true}, {scRepGoodCheck, true}}, {}},
      {"DelVir never unchecks", {"DelVir=N"}, {}, {}},
      {"WebServerMode unchecks, a later CheckLSP wins",
       {"WebServerMode=Y", "CheckLSP=Y"},
       {{scExtFileDelete, false}, {scSearchTrojanPorts, false}, {scKeyloggerSearch, false}, {scCheckRootKit, false},
        {scCheckNTFSStream, false}, {scCheckProcess, false}, {scEvSysCheck, false}, {scEvSysIPU, false}}, {}},
      {"out of range levels and modes change nothing", {"EvLevel=4", "ModeVirus=3", "ModeSpy=-1", "ScanFilesMode=7"}, {}, {}},
      {"levels, modes and file types", {"EvLevel=0", "ModeVirus=2", "ModeHackTools=1", "ScanFilesMode=2", "MaxArcSize=500"},
       {}, {{snEvLevelPosition, 3}, {snModeVirus, 2}, {snModeHackTools, 1}, {snFileTypes, 2}, {snMaxArcSize, 100}}},
      {"ScanAllFiles before ScanFilesMode", {"ScanFilesMode=0", "ScanAllFiles=Y"}, {}, {}},
      {"ScanAllFiles alone", {"ScanAllFiles=Y"}, {}, {{snFileTypes, 1}}},
      {"an unparsable number takes the default", {"MaxArcSize=big"}, {}, {}},
      {"either archive key sets the copy switch", {"Extract_Archives=Y"}, {{scExtractArchiveItems, true}}, {}},
      {"the first of two lines decides", {"UseInfected=Y", "UseInfected=N"}, {{scInfected, true}}, {}},
      {"MiniLog", {"MiniLog=Y"}, {{scShortLog, true}}, {}},
  };
  for (const auto& r : rows) {
    // Runs as a whole list on a new target, so no row sees the settings of the one before.
    const Applied a = Apply(r.items);
    EXPECT_EQ(ChangedChecks(a), r.checks) << r.name;
    EXPECT_EQ(ChangedNumbers(a), r.numbers) << r.name;
  }
}

TEST(ApplyParams, ScanAreaKeysTakeEveryItemInOrder) {
  // The path has 303 characters, more than the classic Windows limit of 260, and must arrive
  // uncut.
  const std::string longPath = "C:\\" + std::string(300, 'x');
  const Applied a = Apply({"SCAN=C:\\A", "NoScan=C:\\A\\B", "scan=C:\\C", "SCANFILE=C:\\f.exe", "SCAN=" + longPath,
                           "ScanDrive= hdd,fdd ", "SCAN="});
  // The calls are grouped by kind, not by place in the list: drives come first though ScanDrive is
  // the sixth item, then the folders to check, then those to leave out, then the files. C:\A\B is
  // thus unchecked after its parent C:\A was checked. The empty SCAN= makes no call.
  EXPECT_EQ(a.after.calls, (Strings{"drives HDD FDD", "check C:\\A", "check C:\\C", "check " + longPath,
                                    "uncheck C:\\A\\B", "file C:\\f.exe"}));
}

// A place to scan that is not there is an error of the run; one to leave out only gets a line.
TEST(ApplyParams, ScanTargetsThatAreNotThereAreCountedAndLogged) {
  struct Row {
    const char* name;
    Strings items;
    std::map<std::string, TScanTarget> targets;
    // The expected MissingScanTargets, which counts only places that were asked for and could not
    // be taken; a NOSCAN path does not add to it.
    int missing;
    const char* logged;  // in the one log line; nullptr: no line
  } const rows[] = {
      {"all there", {"SCAN=C:\\A", "SCANFILE=C:\\f.exe"}, {}, 0, nullptr},
      {"a missing folder", {"SCAN=C:\\A", "SCAN=C:\\nope"}, {{"C:\\nope", TScanTarget::kMissing}}, 1,
       "SCAN=C:\\nope: $YTK6001 $YTK6005"},
      {"a file named as a folder", {"SCAN=C:\\f.exe"}, {{"C:\\f.exe", TScanTarget::kWrongKind}}, 1, "$YTK6002"},
      {"a folder the tree cannot reach", {"SCAN=\\\\srv\\x"}, {{"\\\\srv\\x", TScanTarget::kNotInTree}}, 1, "$YTK6003"},
      // Checked, or counted as not checked, by the scan: a start-up script may make it first.
      {"a missing file", {"SCANFILE=C:\\x.exe"}, {{"C:\\x.exe", TScanTarget::kMissing}}, 0,
       "SCANFILE=C:\\x.exe: $YTK6001 $YTK7407"},
      {"a folder named as a file", {"SCANFILE=C:\\A"}, {{"C:\\A", TScanTarget::kWrongKind}}, 1, "$YTK6004"},
      {"nothing to leave out", {"NOSCAN=C:\\nope"}, {{"C:\\nope", TScanTarget::kMissing}}, 0, "NOSCAN=C:\\nope: $YTK6001"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Built by hand instead of through Apply, because the target's answers must be in place before
    // ApplyParams asks for them.
    Applied a;
    a.after.targets = r.targets;
    ApplyParams(r.items, a.after, a.options, TApplyMode::WholeList, [&](const std::string& line) { a.log.push_back(line); });
    EXPECT_EQ(a.options.MissingScanTargets, r.missing);
    if (!r.logged) {
      // Reading front() is harmless when the log is empty, as gtest evaluates the streamed message
      // only if the expectation fails.
      EXPECT_TRUE(a.log.empty()) << a.log.front();
      continue;
    }
    ASSERT_EQ(a.log.size(), 1u);
    EXPECT_NE(a.log[0].find(r.logged), std::string::npos) << a.log[0];
    // The text $YTK6005 must be in the line exactly when the target was counted. The missing
    // SCANFILE has a count of 0, so its line must not carry it.
    EXPECT_EQ(a.log[0].find("$YTK6005") != std::string::npos, r.missing > 0) << a.log[0];
  }
}

// Values out of their range are cut or ignored, and say so.
TEST(ApplyParams, HiddenModeAndSleepOutOfRangeGetALine) {
  // The two keys differ outside their range: HiddenMode=7 falls back to 0, while SleepScanTime is
  // cut to the nearest limit, 60000 to 1000 and -5 to 0. The limit of 1000 itself is still
  // accepted without a line.
  struct Row {
    const char* item;
    int hidden, sleep;
    const char* logged;  // nullptr: no line
  } const rows[] = {
      {"HiddenMode=3", 3, 0, nullptr},
      {"HiddenMode=7", 0, 0, "HiddenMode=7: $YTK6011"},
      {"HiddenMode=-1", 0, 0, "$YTK6011"},
      {"SleepScanTime=1000", 0, 1000, nullptr},
      {"SleepScanTime=60000", 0, kMaxScanSleepMs, "SleepScanTime=60000: $YTK6010 1000"},
      {"SleepScanTime=-5", 0, 0, "$YTK6010 0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    const Applied a = Apply({r.item});
    EXPECT_EQ(a.options.HiddenMode, r.hidden);
    EXPECT_EQ(a.options.ScanSleepMs, r.sleep);
    if (!r.logged) {
      EXPECT_TRUE(a.log.empty()) << a.log.front();
    } else {
      ASSERT_EQ(a.log.size(), 1u);
      EXPECT_NE(a.log[0].find(r.logged), std::string::npos) << a.log[0];
    }
  }
}

// A value the program would take and quietly not act on is named in a line.
TEST(ApplyParams, DriveKindsAndNestedProfilesThatDoNothingGetALine) {
  // An unknown drive kind does not spoil the known ones beside it: HDD,TAPE still selects HDD, and
  // the line names TAPE in upper case however it was typed. Commas and semicolons both separate
  // kinds. A PROFILE item is not loaded at this stage; loading is the work of TParamCollector.
  struct Row {
    const char* item;
    Strings calls;
    const char* logged;  // nullptr: no line
  } const rows[] = {
      {"SCANDRIVE=HDD,TAPE", {"drives HDD"}, "SCANDRIVE=HDD,TAPE: $YTK7413 TAPE"},
      {"SCANDRIVE=tape", {"drives"}, "$YTK7413 TAPE"},
      {"SCANDRIVE= cdrom; fdd ", {"drives CDROM FDD"}, nullptr},
      {"PROFILE=C:\\other.prf", {}, "PROFILE=C:\\other.prf: $YTK7412"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    const Applied a = Apply({r.item});
    // For tape alone SelectDrives is still called, with no kind chosen; for PROFILE there must be
    // no call on the target.
    EXPECT_EQ(a.after.calls, r.calls);
    if (!r.logged) {
      EXPECT_TRUE(a.log.empty()) << a.log.front();
    } else {
      ASSERT_EQ(a.log.size(), 1u) << ::testing::PrintToString(a.log);
      EXPECT_NE(a.log[0].find(r.logged), std::string::npos) << a.log[0];
    }
  }
}

// A mask key has no separate switch in the list: a text that is not empty turns its box on, and an
// empty one leaves it off.
TEST(ApplyParams, FileMasksCheckTheirBoxAndKeepTheText) {
  const Applied a = Apply({"IncludeFiles=*.exe;*.dll", "ExcludeFiles="});
  EXPECT_TRUE(a.after.checks[scIncludeFiles]);
  EXPECT_EQ(a.after.texts[stIncludeFiles], "*.exe;*.dll");
  EXPECT_FALSE(a.after.checks[scExcludeFiles]);
}

TEST(ApplyParams, OptionsAndActions) {
  struct Row {
    const char* name;
    Strings items;
    // A predicate for each row, since the options have different types and some rows check several
    // together. On failure only the row's name is printed, so it should say what is expected.
    std::function<bool(const TStartOptions&)> holds;
  } rows[] = {
      {"X64R=N: 64-bit view, redirection on", {"X64R=N"},
       [](const TStartOptions& o) { return o.RegistryExtraAccess == 256 && o.Wow64Redirection == true; }},
      {"X64R=NN: 64-bit view, redirection off", {"X64R=nn"},
       [](const TStartOptions& o) { return o.RegistryExtraAccess == 256 && o.Wow64Redirection == false; }},
      {"X64R=Y: extra access 0", {"X64R=Y"},
       [](const TStartOptions& o) { return o.RegistryExtraAccess == 0 && o.Wow64Redirection == true; }},
      {"no X64R: nothing asked", {}, [](const TStartOptions& o) { return !o.Wow64Redirection && !o.PriorityClass; }},
      {"Priority LOW", {"Priority=low"}, [](const TStartOptions& o) { return o.PriorityClass == -1; }},
      {"Priority 1", {"Priority=1"}, [](const TStartOptions& o) { return o.PriorityClass == 1; }},
      {"Priority 5 unchanged", {"Priority=5"}, [](const TStartOptions& o) { return !o.PriorityClass; }},
      {"HiddenMode out of range is normal", {"HiddenMode=9"}, [](const TStartOptions& o) { return o.HiddenMode == 0; }},
      {"HiddenMode 3", {"HiddenMode=3"}, [](const TStartOptions& o) { return o.HiddenMode == 3; }},
      {"a bare spool name goes under the program folder", {"SpoolLog= spool.txt "},
       [](const TStartOptions& o) { return o.SpoolLogFile == std::string("C:\\ytk\\spool.txt"); }},
      {"a full spool name stays", {"SpoolLog=D:\\logs\\s.txt"},
       [](const TStartOptions& o) { return o.SpoolLogFile == std::string("D:\\logs\\s.txt"); }},
      {"absent spool log ends spooling", {}, [](const TStartOptions& o) { return o.SpoolLogFile == std::string(); }},
      {"folders normalised", {"QuarantineBaseFolder=D:\\q", "TempFolder=D:\\t\\"},
       [](const TStartOptions& o) {
         return o.QuarantineBaseFolder == "D:\\q\\" && o.TempFolder == "D:\\t\\" && o.TempFolderSet;
       }},
      {"texts unchanged", {"KHM=0101", "ArcDefPWD= infected "},
       [](const TStartOptions& o) { return o.KHM == "0101" && o.ArcDefPWD == " infected "; }},
      {"switches", {"QrOnlyEXE=Y", "EncryptedQR=Y", "SHA1=Y", "SignCheck=Y", "NQ=Y", "AM=Y", "ExtUpdates=Y", "UAC_VirtualStore=Y", "BE=N"},
       [](const TStartOptions& o) {
         // Several keys set fields of another name: NQ sets ComputerNameLevel, AM sets
         // AnonymousMode and ExtUpdates sets KeepArchive.
         return o.QrOnlyEXE && o.EncryptedQR && o.SHA1 && o.SignCheck && o.ComputerNameLevel && o.AnonymousMode &&
                o.KeepArchive && o.VirtualStore && o.BackupEnabled == false;
       }},
      {"numbers", {"WinTrustLevel=3", "GoodCheckMode=x", "SleepScanTime=-5", "XMLBase64Mode=maybe"},
       [](const TStartOptions& o) {
         // Text that cannot be parsed gives the key's default, 11 for GoodCheckMode and true for
         // XMLBase64Mode, whereas the parsed -5 is raised to 0.
         return o.WinTrustLevel == 3 && o.GoodCheckMode == 11 && o.ScanSleepMs == 0 && o.XMLBase64Mode;
       }},
  };
  for (const auto& r : rows) EXPECT_TRUE(r.holds(Apply(r.items).options)) << r.name;
}

// The mode decides what an absent key means. With NamedKeysOnly it means no change; with WholeList
// some switches go off when their key is missing.
TEST(ApplyParams, ASettingsTextChangesOnlyTheKeysItNames) {
  FakeTarget t;
  // These start switched on, against the defaults, so that a run which wrongly resets them can be
  // seen.
  t.checks[scShortLog] = true;
  TStartOptions o;
  o.KeepArchive = o.VirtualStore = true;
  ApplyParams({"ScanProcess=N"}, t, o, TApplyMode::NamedKeysOnly, [](const std::string&) {});
  EXPECT_FALSE(t.checks[scCheckProcess]);
  EXPECT_TRUE(t.checks[scShortLog]);
  // No value and an empty string are different here: no value leaves spooling alone, an empty
  // string ends it.
  EXPECT_FALSE(o.SpoolLogFile.has_value());  // spooling goes on
  EXPECT_TRUE(o.KeepArchive && o.VirtualStore);
  // A whole list switches the four off when it does not name them.
  ApplyParams({"ScanProcess=N"}, t, o, TApplyMode::WholeList, [](const std::string&) {});
  // The target and options carry over from the first call, so the change seen here comes from the
  // mode alone; the items are the same.
  EXPECT_FALSE(t.checks[scShortLog]);
  EXPECT_EQ(o.SpoolLogFile, std::string());
  EXPECT_FALSE(o.KeepArchive || o.VirtualStore);
}

TEST(ApplyParams, UnknownAndMalformedItemsGetALogLine) {
  const Applied a = Apply({"Frobnicate=1", "just text", "ScanProcess=perhaps", "MaxArcSize=ten", "EvLevel=9", "RUN=Y", "LANG=RU", ""});
  // Five of the eight items get a line: the unknown key, the text without an equal sign, two
  // values that cannot be parsed and the level out of range. RUN, LANG and the empty item pass
  // silently. The count is asserted because the lines below index the log.
  ASSERT_EQ(a.log.size(), 5u) << ::testing::PrintToString(a.log);
  EXPECT_NE(a.log[0].find("Frobnicate=1"), std::string::npos);
  EXPECT_NE(a.log[1].find("just text"), std::string::npos);
  EXPECT_NE(a.log[2].find("ScanProcess=perhaps"), std::string::npos);
  EXPECT_NE(a.log[3].find("MaxArcSize=ten"), std::string::npos);
  EXPECT_NE(a.log[4].find("EvLevel=9"), std::string::npos);
}

TEST(ApplyParams, DebugSwitchComesFirst) {
  // DebugMode is a global that outlives the test, so its value is kept and put back at the end.
  // The checks between are EXPECT, not ASSERT, so a failure does not skip the restoring line.
  const bool saved = DebugMode;
  DebugMode = false;
  Apply({"DEBUG=Y"});
  EXPECT_TRUE(DebugMode);
  Apply({"DEBUG=N"});
  EXPECT_FALSE(DebugMode);
  DebugMode = saved;
}

TEST(SaveParams, GoldenProfileLines) {
  FakeTarget t;
  // One folder comes without a closing backslash and one with it; both must be written with
  // exactly one.
  t.folders = {"C:\\A", "C:\\Users\\x\\"};
  t.checks[scIncludeFiles] = true;
  t.texts[stIncludeFiles] = "*.exe";
  t.texts[stExcludeFiles] = "*.txt";  // its box is off: not written
  // With CheckLSP off, the AutoRepairLSP box set on the next line is not written, so the expected
  // lines have no such key.
  t.checks[scCheckLSP] = false;
  t.checks[scAutoRepairLSP] = true;
  t.numbers[snModeSpy] = 2;
  // A line already present shows that SaveParams appends to the list and does not clear it.
  std::vector<std::string> lines = {"kept"};
  SaveParams(t, lines);
  const Strings golden = {
      "kept", "Scan=C:\\A\\", "Scan=C:\\Users\\x\\", "ScanProcess=Y", "ScanSystem=Y", "ScanSystemIPU=Y",
      "CheckArchives=Y", "MaxArcSize=10", "ScanFilesMode=0", "IncludeFiles=*.exe", "UseInfected=N",
      "UseQuarantine=N", "EvLevel=2", "ExtEvCheck=N", "RootKitDetect=Y", "AntiRootKitSystemUser=N",
      "AntiRootKitSystemKernel=N", "CheckLSP=N", "KeyloggerSearch=Y", "SearchTrojanPorts=Y",
      "AutoFixSysProblems=N", "ExtFileDelete=Y", "RepGoodFiles=N", "RepGoodCheck=N", "ModeVirus=0",
      "ModeAdvWare=0", "ModeSpy=2", "ModePornWare=0", "ModeRiskWare=0", "ModeHackTools=0", "DelVir=N"};
  // Order counts as well as content, so a key added to SaveParams needs its line at the matching
  // place above.
  EXPECT_EQ(lines, golden);
  // What it wrote reads back to the same settings.
  const Applied back = Apply(Strings(lines.begin() + 1, lines.end()));
  // The first line, "kept", was left out of the list read back, as it is no parameter and would
  // add a log line. AutoRepairLSP is not compared because it was never written.
  for (int c : {scCheckLSP, scIncludeFiles}) EXPECT_EQ(back.after.checks[c], t.checks[c]) << c;
  EXPECT_EQ(back.after.numbers[snModeSpy], 2);
  EXPECT_EQ(back.after.calls, (Strings{"check C:\\A\\", "check C:\\Users\\x\\"}));
  // An empty log shows that ApplyParams knows each key SaveParams wrote and accepts its value.
  EXPECT_TRUE(back.log.empty()) << ::testing::PrintToString(back.log);
}

}  // namespace
}  // namespace ytk::app
