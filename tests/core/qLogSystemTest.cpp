// The log calls, the spool file and the progress counter.
#include "core/runtime/qLogSystem.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestUtil.h"
#include "core/files/qFileWriter.h"
#include "core/runtime/qTranslate.h"
#include "core/runtime/qThreadContext.h"

namespace ytk {
namespace {

// A dictionary that knows one key, enough to see that the spool gets translated text.
class OneKeyDictionary : public TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override {
    // The replacement does not contain the key, so the loop ends; 8 is the length of the key.
    std::string s = text;
    size_t p;
    while ((p = s.find("$YTK0001")) != std::string::npos) s.replace(p, 8, "Scan started");
    return s;
  }
};

class LogSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSpoolFileWriter();
    // Must come before the handlers are set, since InitLogSystem drops them.
    InitLogSystem();
    ThreadCtx().Logger->SetOnLog([this](const std::string& t, int32_t l) { lines.emplace_back(t, l); });
    ThreadCtx().Logger->SetOnDebugLog([this](const std::string& t) { debugLines.push_back(t); });
  }
  void TearDown() override {
    // The handlers point into this fixture: later tests must not log into it.
    InitLogSystem();
    // A test may point this at a dictionary on its own stack, which is gone once the test body
    // returns.
    ThreadCtx().Translate = nullptr;
    ThreadCtx().SpoolLogFile.clear();
    DebugMode = false;
  }
  std::vector<std::pair<std::string, int32_t>> lines;
  std::vector<std::string> debugLines;
};

TEST_F(LogSystemTest, EventGetsKeyAndSpoolGetsTranslation) {
  ytktest::TempDir dir;
  OneKeyDictionary dict;
  ThreadCtx().Translate = &dict;
  ThreadCtx().SpoolLogFile = dir.File("spool.log");
  // One call, two forms: the handler gets the text with its key and the level, the file gets the
  // translated text, ended by CR LF and without the level.
  AddToLog("x $YTK0001", 2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "x $YTK0001");
  EXPECT_EQ(lines[0].second, 2);
  std::string spool;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("spool.log"), spool));
  EXPECT_EQ(spool, "x Scan started\r\n");
}

// A spool file named in a folder the user owns, where the user put a link to a file of the
// machine: the lines go nowhere, the log says so once, and the spool stops.
TEST_F(LogSystemTest, SpoolAtALinkWritesNothingAndSaysSoOnce) {
  ytktest::TempDir dir;
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("victim.txt"), "precious"));
  std::string why;
  if (!ytktest::MakeFileSymlink(dir.File("spool.log"), "victim.txt", &why)) GTEST_SKIP() << why;
  ThreadCtx().SpoolLogFile = dir.File("spool.log");
  // The first line reaches the handler, then its write is refused, which adds the $YTK7960 line
  // and empties SpoolLogFile. The second line finds no spool and adds only itself: three lines in
  // all.
  AddToLog("first", 1);
  AddToLog("second", 1);
  std::string victim;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("victim.txt"), victim));
  EXPECT_EQ(victim, "precious");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].first, "$YTK7960 " + dir.File("spool.log"));
  EXPECT_EQ(lines[2].first, "second");
  EXPECT_TRUE(ThreadCtx().SpoolLogFile.empty());
}

// A name with a line break would otherwise start a line of its own, one that looks like ours.
TEST_F(LogSystemTest, ControlCharactersOfALineAreWrittenAsTheirNumbers) {
  ytktest::TempDir dir;
  ThreadCtx().SpoolLogFile = dir.File("spool.log");
  DebugMode = true;
  // Each control character becomes # and its decimal code: CR is #13, NUL #0, 0x7F #127. A #
  // already in the text stays as it is, so the form can't be turned back with certainty. The row
  // with a NUL gives its length, 12, as the literal would otherwise end there.
  struct Row {
    std::string text, shown;
  } rows[] = {
      {"$YTK2403: notepad.exe\r\n$YTK2690: forged", "$YTK2403: notepad.exe#13#10$YTK2690: forged"},
      {"a\nb\rc", "a#10b#13c"},
      {std::string("tab\tnul\0del\x7F", 12), "tab#9nul#0del#127"},
      {"plain # text", "plain # text"},
  };
  std::string spool;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shown);
    lines.clear();
    debugLines.clear();
    AddToLog(r.text, 2);
    AddToDebugLog(r.text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, r.shown);
    EXPECT_EQ(debugLines, std::vector<std::string>{r.shown});
    // The file is not emptied between rows, so the expected text grows with them. Each row is in
    // it once although it is logged twice, since debug lines are not spooled.
    spool += r.shown + "\r\n";
  }
  std::string written;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("spool.log"), written));
  EXPECT_EQ(written, spool);
}

TEST_F(LogSystemTest, SpoolAppendsToAnEarlierRunsFileAndTakesEveryLevel) {
  ytktest::TempDir dir;
  std::string name = dir.File("spool.log");
  ASSERT_TRUE(ytktest::WriteFileBytes(name, "old\r\n"));
  ThreadCtx().SpoolLogFile = name;
  for (int32_t level : {0, 1, 2, 3, 4, 10, 11}) AddToLog("l" + std::to_string(level), level);
  std::string spool;
  ASSERT_TRUE(ytktest::ReadFileBytes(name, spool));
  EXPECT_EQ(spool, "old\r\nl0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl10\r\nl11\r\n");
}

TEST_F(LogSystemTest, SpoolInMissingFolderLosesLinesQuietly) {
  ytktest::TempDir dir;
  ThreadCtx().SpoolLogFile = dir.File("no-such-folder") + "/spool.log";
  AddToLog("line", 0);
  // One line only: unlike the refused link, a missing folder brings no notice of its own.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_FALSE(ytktest::FileExists(ThreadCtx().SpoolLogFile));
}

TEST_F(LogSystemTest, InitLogSystemClearsTheSpoolFile) {
  ThreadCtx().SpoolLogFile = "somewhere.log";
  InitLogSystem();
  EXPECT_TRUE(ThreadCtx().SpoolLogFile.empty());
  EXPECT_FALSE(ThreadCtx().Logger->OnLog);
}

TEST_F(LogSystemTest, DebugLinesOnlyInDebugModeAndNeverSpooled) {
  ytktest::TempDir dir;
  ThreadCtx().SpoolLogFile = dir.File("spool.log");
  AddToDebugLog("quiet");
  EXPECT_TRUE(debugLines.empty());
  DebugMode = true;
  AddToDebugLog("loud");
  EXPECT_EQ(debugLines, std::vector<std::string>{"loud"});
  EXPECT_FALSE(ytktest::FileExists(ThreadCtx().SpoolLogFile));
}

TEST_F(LogSystemTest, ThreadWithoutLogSystemLogsNothing) {
  // Starts as true so that only the thread's own look at its context can make it false. The
  // context belongs to the thread, so the fixture's logger is not seen there, and both calls must
  // cope with having none.
  bool sawLogger = true;
  std::thread t([&] {
    AddToLog("from a foreign thread", 3);
    AddToDebugLog("nor this");
    sawLogger = ThreadCtx().Logger != nullptr;
  });
  t.join();
  EXPECT_FALSE(sawLogger);
  EXPECT_TRUE(lines.empty());
}

TEST_F(LogSystemTest, LoggerListRequestReachesTheReceiver) {
  ThreadCtx().Logger->SetOnLogList([](std::vector<std::string>& l) { l.push_back("view line"); });
  std::vector<std::string> list{"before"};
  ThreadCtx().Logger->GetLogLines(list);
  EXPECT_EQ(list, (std::vector<std::string>{"before", "view line"}));
  TLogger bare;
  bare.GetLogLines(list);  // no receiver: nothing happens
  bare.DoLog("x", 0);
  EXPECT_EQ(list.size(), 2u);
}

TEST(Progress, StepAddMaxAndSetMax) {
  TqProgress p;
  int events = 0;
  p.SetOnProgress([&](int32_t, int32_t) { ++events; });

  // A negative amount on an empty counter changes nothing and raises no event, while adding 0 does
  // raise one.
  p.AddMax(-5);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(p.Max, 0);
  p.AddMax(0);
  EXPECT_EQ(events, 1);

  // Position overtakes Max, which is pulled up along with it, with a single event for both.
  p.Step(3);
  EXPECT_EQ(p.Position, 3);
  EXPECT_EQ(p.Max, 3);
  EXPECT_EQ(events, 2);

  // Position reaches 12000. SetMax may then set a lower value, but the next AddMax gives 12000 and
  // not 10001, since it lifts Max to at least Position. The two calls here raise one event
  // together.
  p.Step(12000 - 3);
  p.SetMax(10000);
  EXPECT_EQ(events, 3);
  EXPECT_LT(p.Max, p.Position);
  p.AddMax(1);
  EXPECT_EQ(p.Max, 12000);

  // Stepping back lowers Position alone.
  p.Step(-2000);
  EXPECT_EQ(p.Position, 10000);
  EXPECT_EQ(p.Max, 12000);
}

}  // namespace
}  // namespace ytk
