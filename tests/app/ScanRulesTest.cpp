// The scan run's rules that need no window: filters, masks, categories, the extended
// heuristics and where extracted items are copied.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StreamListing.h"
#include "app/scan/uScanRules.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qTranslate.h"

namespace ytk::app {
namespace {

TEST(ScanRules, MaskTextSplitsTrimsAndLowers) {
  EXPECT_EQ(ParseMaskText(true, " *.TXT; a b,,C.Log "), (std::vector<std::string>{"*.txt", "a", "b", "c.log"}));
  EXPECT_TRUE(ParseMaskText(false, "*.txt").empty());
  EXPECT_TRUE(ParseMaskText(true, "  ").empty());
  EXPECT_TRUE(ParseMaskText(true, " ; , ").empty());
}

TEST(ScanRules, FolderFilterByModeAndMasks) {
  struct Row {
    const char* name;
    bool all, dangerous, incOn, excOn;
    const char* inc;
    const char* exc;
    const char* file;
    bool scanned;
  } rows[] = {
      {"dangerous: text", false, true, false, false, "", "", "a.txt", false},
      {"dangerous: exe", false, true, false, false, "", "", "a.exe", true},
      {"dangerous: exe in capitals", false, true, false, false, "", "", "A.EXE", true},
      {"dangerous: .ex is part of the text", false, true, false, false, "", "", "a.ex", true},
      {"dangerous: no extension", false, true, false, false, "", "", "noext", false},
      {"dangerous: dot in a folder-like name only", false, true, false, false, "", "", "exe", false},
      {"masks only: included", false, false, true, false, "*.txt", "", "a.txt", true},
      {"masks only: not included", false, false, true, false, "*.txt", "", "a.exe", false},
      {"dangerous or included", false, true, true, false, "*.txt", "", "a.txt", true},
      {"include mask off", false, false, false, false, "*.txt", "", "a.txt", false},
      {"all files: excluded", true, false, false, true, "", "*.log", "a.log", false},
      {"all files: not excluded", true, false, false, true, "", "*.log", "a.dat", true},
      {"all files: include ignored", true, false, true, false, "*.txt", "", "anything", true},
      {"excluded beats dangerous", false, true, false, true, "", "*.exe", "a.exe", false},
      {"exclude off keeps it", false, true, false, false, "", "*.exe", "a.exe", true},
  };
  for (const Row& r : rows) {
    TScanFilter f;
    f.AllFilesMode = r.all;
    f.DangerousTypesMode = r.dangerous;
    f.IncludeOn = r.incOn;
    f.ExcludeOn = r.excOn;
    f.IncludeMasks = ParseMaskText(true, r.inc);
    f.ExcludeMasks = ParseMaskText(true, r.exc);
    EXPECT_EQ(f.Passes(r.file), r.scanned) << r.name;
  }
}

TEST(ScanRules, ItemsInsideContainersIgnoreTheMasks) {
  TScanFilter f;
  f.IncludeOn = true;
  f.IncludeMasks = {"*.txt"};
  EXPECT_FALSE(f.PassesItem("a.txt"));
  EXPECT_TRUE(f.PassesItem("dir/a.exe"));
  f.AllFilesMode = true;
  EXPECT_TRUE(f.PassesItem("a.txt"));
}

// Items are judged by the name they would get on disk, and a stored name that is not that name
// is checked whatever its type.
TEST(ScanRules, ItemsAreJudgedByTheNameWindowsWouldCreate) {
  struct Row {
    const char* name;
    const char* item;
    bool checked;
  } rows[] = {
      {"trailing blank", "x.com ", true},
      {"trailing dots and blanks", "dir/x.com. .", true},
      {"default data stream", "x.com::$DATA", true},
      {"named stream", "dir\\x.txt:hidden.exe", true},
      {"only a stream", "::$DATA", true},
      {"text with a trailing blank", "x.txt ", true},
      {"plain text", "dir/x.txt", false},
      {"plain program", "x.com", true},
      {"dots inside the name", "a.b.txt", false},
  };
  for (const Row& r : rows) {
    TScanFilter f;
    f.DangerousTypesMode = true;
    EXPECT_EQ(f.PassesItem(r.item), r.checked) << r.name;
  }
}

TEST(ScanRules, CategoryOfThreatName) {
  struct Row {
    const char* name;
    TThreatCategory expected;
  } rows[] = {
      {"Trojan-Spy.X", TThreatCategory::Virus},   {"Dialer.X", TThreatCategory::PornWare},
      {"exploit.x", TThreatCategory::HackTools},  {"downloader.x", TThreatCategory::RiskWare},
      {" AdWare .Win32", TThreatCategory::AdvWare}, {"Spyware.A", TThreatCategory::Spy},
      {"NoDot", TThreatCategory::None},           {".X", TThreatCategory::None},
      {"  .X", TThreatCategory::None},            {"Virus.A.B", TThreatCategory::Virus},
  };
  for (const Row& r : rows) EXPECT_EQ(CategoryOfThreat(r.name), r.expected) << r.name;
}

TEST(ScanRules, ExtendedHeuristicsFindingsAndScores) {
  const std::string blanks16(16, ' ');
  struct Row {
    const char* name;
    std::string file;
    TExtFacts facts;
    const char* text;
    int score;
  } rows[] = {
      {"entry point in the header", "C:\\a\\x.exe", {1000, true, true, 200}, "$YTK0730", 75},
      {"entry point 0 is none", "C:\\a\\x.exe", {1000, true, true, 0}, "", 0},
      {"entry point 256 is past it", "C:\\a\\x.exe", {1000, true, true, 256}, "", 0},
      {"document that is a program", "C:\\a\\a.doc", {1000, true, false, 0}, "$YTK0023", 5},
      {"document that is text", "C:\\a\\a.doc", {1000, false, false, 0}, "", 0},
      {"shortcut that is a program", "C:\\a\\a.lnk", {1000, true, false, 0}, "$YTK0023;$YTK1183", 40},
      {"five blanks in the name", "C:\\a\\a     b.exe", {1000, true, false, 0}, "$YTK0089", 5},
      {"16 blanks before the extension", "C:\\a\\a" + blanks16 + ".exe", {1000, true, false, 0},
       "$YTK0089;$YTK0535", 35},
      {"16 blanks, not a program", "C:\\a\\a" + blanks16 + ".txt", {1000, false, false, 0}, "$YTK0535", 5},
      {"only an extension", "C:\\a\\.exe", {1000, true, false, 0}, "$YTK1116", 15},
      {"capped at 100", "C:\\a\\a" + blanks16 + ".pif", {1000, true, true, 10},
       "$YTK0023;$YTK0730;$YTK1183;$YTK0089;$YTK0535", 100},
      {"too small", "C:\\a\\x.exe", {19, true, true, 200}, "", 0},
      {"temporary file", "C:\\a\\x.TMP", {1000, true, true, 200}, "", 0},
  };
  for (const Row& r : rows) {
    TExtFindings f = CheckFileExtFindings(r.file, r.facts);
    EXPECT_EQ(f.Text, r.text) << r.name;
    EXPECT_EQ(f.Score, r.score) << r.name;
  }
}

TEST(ScanRules, UnpackedTargetStaysInsideItsFolder) {
  std::set<std::string> there;
  auto exists = [&there](const std::string& f) { return there.count(f) > 0; };
  const std::string dir = "C:\\YTK\\";
  EXPECT_EQ(UnpackedItemTarget(dir, "ZIP", "C:\\d\\x.zip", "dir/a.exe", exists), "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\dir\\a.exe");
  there.insert("C:\\YTK\\UNPACKED\\ZIP\\x.zip\\dir\\a.exe");
  EXPECT_EQ(UnpackedItemTarget(dir, "ZIP", "C:\\d\\x.zip", "/dir/a.exe", exists),
            "C:\\YTK\\UNPACKED\\ZIP\\x.zip1\\dir\\a.exe");
  struct Row {
    const char* name;
    const char* kind;
    const char* inner;
    const char* expected;
  } rows[] = {
      {"kind cut at the colon", "E-MAIL:base64", "m.txt", "C:\\YTK\\UNPACKED\\E-MAIL\\x.zip\\m.txt"},
      {"dot-dot dropped", "ZIP", "..\\..\\Windows\\x.dll", "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\Windows\\x.dll"},
      {"drive dropped", "ZIP", "C:\\Windows\\x.dll", "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\Windows\\x.dll"},
      {"stream name dropped", "ZIP", "a\\b:evil", "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\a"},
      {"network root dropped", "ZIP", "\\\\server\\share\\x", "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\server\\share\\x"},
      {"nothing left", "ZIP", "../..", ""},
      {"kind that climbs", "..", "a", ""},
      // Pieces are judged as Windows will read them: decoded, then resolved.
      {"form of a backslash", "ZIP", "<U+005C>..<U+005C>..<U+005C>x.bat", ""},
      {"form of a slash", "ZIP", "a<U+002F>..<U+002F>..<U+002F>..<U+002F>x.bat", ""},
      {"form of a parent step", "ZIP", "a\\<U+002E><U+002E>\\x.bat", ""},
      {"form of a colon", "ZIP", "C<U+003A>\\x.bat", ""},
      {"literal '<' kept by the codec", "ZIP", "<U+003C>U+005C>x.bat", ""},
      {"character outside the page", "ZIP", "<U+65E5>\\x.exe", "C:\\YTK\\UNPACKED\\ZIP\\x.zip\\<U+65E5>\\x.exe"},
  };
  for (const Row& r : rows) EXPECT_EQ(UnpackedItemTarget(dir, r.kind, "C:\\d\\x.zip", r.inner, exists), r.expected) << r.name;
}

TEST(ScanRules, FullPathInsideFolderResolvesTheFinalPath) {
  struct Row {
    const char* name;
    const char* folder;
    const char* path;
    bool inside;
  } rows[] = {
      {"plain", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED\\a\\b.exe", true},
      {"letter case aside", "C:\\YTK\\UNPACKED", "c:\\ytk\\unpacked\\B.EXE", true},
      {"parent steps", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED\\a\\..\\..\\x.bat", false},
      {"parent step in a form", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED\\a<U+005C>..<U+005C>..<U+005C>x.bat", false},
      {"slashes", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED/../x.bat", false},
      {"a sibling sharing the prefix", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED2\\x.bat", false},
      {"the folder itself", "C:\\YTK\\UNPACKED\\", "C:\\YTK\\UNPACKED\\.", false},
      {"another drive", "C:\\YTK\\UNPACKED\\", "D:\\YTK\\UNPACKED\\x.bat", false},
      {"a network path", "C:\\YTK\\UNPACKED\\", "\\\\srv\\share\\x.bat", false},
  };
  for (const Row& r : rows) EXPECT_EQ(FullPathInsideFolder(r.folder, r.path), r.inside) << r.name;
}

TEST(ScanRules, CountEstimateStaysAheadWhileCounting) {
  struct Row {
    bool finished;
    int64_t counted, checked, estimate;
  } rows[] = {
      {false, 0, 0, 5000},       {false, 4999, 0, 5000},    {false, 5000, 0, 5000},
      {false, 20000, 100, 20000}, {false, 100, 300, 5300},   {false, 8000, 3001, 8001},
      {true, 650, 700, 650},      {true, 0, 0, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FileCountEstimate(r.finished, r.counted, r.checked), r.estimate)
        << r.finished << " " << r.counted << " " << r.checked;
}

TEST(ScanRules, RemainingTimeFromTheRateSoFar) {
  struct Row {
    int64_t estimate, extra, checked, elapsed, remaining;
  } rows[] = {
      {1000, 0, 100, 10000, 90000},  // 100 ms a file, 900 to go
      {1000, 50, 100, 10000, 95000}, // archive items count as work
      {1000, 0, 1000, 5000, 0},      {1000, 0, 3, 10, 3323},  // truncated
      {1000, 0, 0, 5000, -1},        {1000, 0, 10, 0, -1},    {0, 0, 10, 100, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(RemainingScanMs(r.estimate, r.extra, r.checked, r.elapsed), r.remaining) << r.checked << " " << r.elapsed;
}

TEST(ScanRules, SummaryLine) {
  EXPECT_EQ(ScanSummaryLine(12, 3, 2, 5), "$YTK0854: 12, $YTK0294: 3, $YTK0460 2$YTK1175 5");
  // Running programs and modules are counted apart from the files.
  EXPECT_EQ(ScanSummaryLine(60, 0, 0, 0, 59), "$YTK0854: 1, $YTK8253: 59, $YTK0294: 0, $YTK0460 0$YTK1175 0");
}

TEST(ScanRules, ClosingLinesNameTheRestartAndTheKernelHooks) {
  using Lines = std::vector<std::pair<std::string, int32_t>>;
  const Lines hooks = {{"$YTK0001 3 $YTK1134", 2}, {"$YTK1156", 2}};
  struct Row {
    const char* name;
    bool reboot;
    int32_t hooks;
    Lines lines;
  } rows[] = {
      {"nothing to say", false, 0, {}},
      {"a file goes at the restart", true, 0, {{"$YTK0116 ", 2}}},
      {"hooks found with the blocking off, none repaired", false, 3, hooks},
      {"both", true, 3, {{"$YTK0116 ", 2}, hooks[0], hooks[1]}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ScanClosingLines(r.reboot, r.hooks), r.lines);
  }
}

TEST(ScanRules, SignatureBasesOlderOrNewerThanTwoWeeksAreOutdated) {
  const double now = 46000.5;
  struct Row {
    double age;
    bool outdated;
  } rows[] = {{20, true}, {14.01, true}, {14, false}, {0, false}, {-14, false}, {-20, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.age);
    EXPECT_EQ(SignatureBasesOutdated(now - r.age, now), r.outdated);
  }
}

// A scan that found nothing (a stopped one among them) points at no list of found threats.
TEST(ScanRules, TheFinishedLinesNameTheFoundThreatsWindowOnlyWhenThereAreAny) {
  struct Row {
    const char* name;
    int32_t threats, suspicious;
    std::vector<std::string> lines;
  } rows[] = {
      {"nothing found", 0, 0, {"$YTK0238"}},
      {"a threat", 1, 0, {"$YTK0238,", "$YTK1065"}},
      {"only suspicious files", 0, 2, {"$YTK0238,", "$YTK1065"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ScanFinishedLines(r.threats, r.suspicious), r.lines);
  }
}

// Bases dated ahead of the clock are not "outdated": the clock is what the technician should check.
TEST(ScanRules, TheBasesDateLineNamesOldBasesAndAClockBehindThem) {
  const double now = 46000.5;
  struct Row {
    const char* name;
    double age;
    std::string line;
  } rows[] = {
      {"current", 3, ""},
      {"three weeks old", 21, "$YTK0114 d $YTK0515"},
      {"three weeks ahead of the clock", -21, "$YTK0114 d, $YTK7702"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SignatureBasesDateLine(now - r.age, now, "d"), r.line);
  }
}

TEST(ScanRules, StreamWalkerSkipsTheMainStreamAndStopsAtDamage) {
  using ytktest::StreamEntry;
  using ytktest::StreamListing;
  using V = std::vector<std::string>;
  EXPECT_EQ(NamedStreamsOf(StreamListing({u"::$DATA", u":evil:$DATA", u":x:$DATA"})), (V{":evil:$DATA", ":x:$DATA"}));
  EXPECT_EQ(NamedStreamsOf(StreamListing({u"::$DATA"})), V{});
  EXPECT_EQ(NamedStreamsOf(std::string()), V{});
  // A name running past the end of the answer is not taken, nor anything after it.
  std::string cut = StreamListing({u":a:$DATA", u":long-name:$DATA"});
  cut.resize(cut.size() - 8);
  EXPECT_EQ(NamedStreamsOf(cut), V{":a:$DATA"});
  // A next offset smaller than an entry's head would walk in place or backwards: the walk ends.
  std::string loop = StreamEntry(u":a:$DATA", 4) + std::string(16, '\0');
  EXPECT_EQ(NamedStreamsOf(loop), V{":a:$DATA"});
  // A next offset beyond the answer: the entries read so far.
  EXPECT_EQ(NamedStreamsOf(StreamEntry(u":a:$DATA", 4096)), V{":a:$DATA"});
}

TIPConnection PortRow(uint16_t port, const char* state, uint8_t flags, const char* file, const char* descr) {
  TIPConnection c;
  c.LocalPort = port;
  c.State = state;
  c.PortFlags = flags;
  c.ProcessFile = file;
  c.PortDescription = descr;
  return c;
}

TEST(ScanRules, TrojanPortsListeningTcpThenUdpWithTheKnownFileMark) {
  const TIPPortInfo tcp = {
      PortRow(31337, "LISTENING", kPortFlagBackdoor, "C:\\bad.exe", "Back door"),
      PortRow(31338, "ESTABLISHED", kPortFlagTrojan, "C:\\bad.exe", "not listening"),
      PortRow(80, "LISTENING", kPortFlagSpyware | kPortFlagVirus, "C:\\web.exe", "harmless bits only"),
      PortRow(12345, "LISTENING", kPortFlagTrojan, "", "no owner"),
      PortRow(6666, "LISTENING", kPortFlagRiskware, "C:\\good.exe", "vouched"),
  };
  const TIPPortInfo udp = {
      PortRow(53, "LISTENING", kPortFlagUdp, "C:\\dns.exe", "plain"),
      PortRow(31339, "LISTENING", kPortFlagUdp | kPortFlagWorm, "C:\\worm.exe", "Worm"),
  };
  const std::vector<TPortFinding> found =
      TrojanPortFindings(tcp, udp, [](const std::string& f) { return f == "C:\\good.exe"; });
  std::vector<std::string> lines, files, descrs;
  for (const TPortFinding& f : found) {
    lines.push_back(f.Line);
    files.push_back(f.File);
    descrs.push_back(f.Descr);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{" >>> $YTK0561 31337 TCP - Back door (C:\\bad.exe)",
                                             " >>> $YTK0561 12345 TCP - no owner ()",
                                             " >>> $YTK0561 6666 TCP - vouched (C:\\good.exe - $YTK0584)",
                                             " >> $YTK0561 31339 UDP - Worm (C:\\worm.exe)"}));
  // A row without a program gives no list entry; the vouched one is still listed.
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\bad.exe", "", "C:\\good.exe", "C:\\worm.exe"}));
  const std::string head = TranslateStr("$YTK0848 ");
  EXPECT_EQ(descrs[0], head + "31337 TCP - Back door");
  EXPECT_EQ(descrs[1], "");
  EXPECT_EQ(descrs[3], head + "31339 UDP - Worm");
}

}  // namespace
}  // namespace ytk::app

namespace ytk::app {
namespace {

TEST(ScanRules, StatusTextAtMostOncePerIntervalAndTheLastOneOnFlush) {
  std::vector<std::string> shown;
  TThrottledText status(50, [&shown](const std::string& t) { shown.push_back(t); });
  struct Step {
    char op;  // 'S' Set, 'F' Flush, 'X' Force
    const char* text;
    uint64_t now;
    std::vector<std::string> shownAfter;
  };
  const Step steps[] = {
      {'S', "a", 1000, {"a"}},                      // the first text at once
      {'S', "b", 1010, {"a"}},                      // within the interval: kept
      {'S', "c", 1049, {"a"}},                      // replaces the one kept
      {'F', "", 1049, {"a", "c"}},                  // the loop rests: the latest shows
      {'F', "", 1049, {"a", "c"}},                  // nothing kept any more
      {'S', "d", 1050, {"a", "c", "d"}},            // the interval since "a" has passed
      {'S', "e", 1060, {"a", "c", "d"}},
      {'X', "paused", 1061, {"a", "c", "d", "paused"}},  // shown at once, "e" dropped
      {'F', "", 1200, {"a", "c", "d", "paused"}},
      {'S', "f", 1110, {"a", "c", "d", "paused"}},       // the interval counts from the forced text
      {'S', "g", 1111, {"a", "c", "d", "paused", "g"}},
      {'S', "h", 1111 + 49, {"a", "c", "d", "paused", "g"}},
      {'X', "", 1161, {"a", "c", "d", "paused", "g", ""}},  // the run's end clears the panel
      {'F', "", 1300, {"a", "c", "d", "paused", "g", ""}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + " " + s.text + " at " + std::to_string(s.now));
    if (s.op == 'S') status.Set(s.text, s.now);
    if (s.op == 'F') status.Flush();
    if (s.op == 'X') status.Force(s.text, s.now);
    EXPECT_EQ(shown, s.shownAfter);
  }
}

}  // namespace
}  // namespace ytk::app
