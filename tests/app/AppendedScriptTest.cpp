// The script appended to the program file, on synthetic program tails, and the host commands
// of the main window against a recording target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/qInternalScript.h"
#include "app/mainwindow/uHostCommands.h"
#include "core/files/qStream.h"

namespace ytk::app {
namespace {

std::string Block(const std::string& script, uint16_t k1 = 0x1234, uint16_t k2 = 0xAB77) {
  std::string b;
  EXPECT_TRUE(MakeAppendedScriptBlock(script, 0xDEADBEEF, 42, k1, k2, &b));
  return b;
}

// A program file: Before bytes of filler, the block, After bytes of filler.
std::string Program(size_t before, const std::string& block, size_t after) {
  return std::string(before, 'x') + block + std::string(after, 'y');
}

TEST(AppendedScript, FoundOnlyInsideTheWindowsCandidates) {
  const std::string block = Block("begin end.");
  struct Row {
    const char* name;
    std::string file;
    bool found;
  } rows[] = {
      {"at the end of a large file", Program(200000, block, 0), true},
      {"just before the window", Program(200000, block, 61440 - block.size() + 1), false},
      {"at the window's first byte", Program(200000, block, 61440 - block.size()), true},
      {"27 bytes from the end (last candidate)", Program(200000, std::string(block, 0, 19), 8), true},
      {"26 bytes from the end", Program(200000, std::string(block, 0, 19), 7), false},
      {"a small file", Program(10, block, 3), true},
      {"header cut by the end", std::string(block, 0, 18), false},
      {"no block", std::string(70000, 'U'), false},
      {"empty file", "", false},
  };
  for (const auto& r : rows) {
    TStringStream s(r.file);
    std::string text = "untouched";
    EXPECT_EQ(ReadAppendedScript(s, &text), r.found) << r.name;
    if (!r.found) {
      EXPECT_EQ(text, "untouched") << r.name;
    }
  }
}

TEST(AppendedScript, FirstValidBlockWinsAndBadChecksAreSkipped) {
  std::string bad = Block("bad");
  bad[9] ^= 1;  // C no longer follows from A and B
  const std::string file = Program(100, bad, 5) + Block("first", 7, 9) + Block("second");
  TStringStream s(file);
  std::string text;
  ASSERT_TRUE(ReadAppendedScript(s, &text));
  EXPECT_EQ(text, "first");
}

TEST(AppendedScript, PayloadsTrimmedAndCutOnesZeroFilled) {
  std::string text = "x";
  TStringStream blanks(Block(" \r\n\t  "));
  ASSERT_TRUE(ReadAppendedScript(blanks, &text));
  EXPECT_EQ(text, "");
  // The length says 11 bytes, the file ends after 4: the rest reads as zeros, unscrambled.
  const std::string cut = Block("abcdefghijk").substr(0, 19 + 4);
  ASSERT_TRUE(ReadAppendedScriptWindow(cut, &text));
  ASSERT_EQ(text.size(), 11u);
  EXPECT_EQ(text.substr(0, 4), "abcd");
  EXPECT_EQ(static_cast<uint8_t>(text[4]), AppendedScriptScrambleByte(5, 0x1234, 0xAB77));
}

TEST(AppendedScript, RoundTripKeepsEveryByteScrambled) {
  std::string script;
  for (int i = 1; i < 256; ++i) script += static_cast<char>(i);
  script = "begin" + script + "end.";
  const std::string block = Block(script, 0xFFFF, 0x00FF);
  EXPECT_EQ(block.find("begin"), std::string::npos);  // not stored in the clear
  TStringStream s(Program(70000, block, 100));
  std::string text;
  ASSERT_TRUE(ReadAppendedScript(s, &text));
  EXPECT_EQ(text, script);
  std::string tooLong;
  EXPECT_FALSE(MakeAppendedScriptBlock(std::string(65536, 'a'), 1, 2, 3, 4, &tooLong));
}

TEST(AppendedScript, ParameterBlockTakenOutOfTheScript) {
  struct Row {
    const char* name;
    std::string script;
    std::vector<std::string> params;
    std::string rest;
  } rows[] = {
      {"block first", "//<PARAMS\r\nRUN=Y\r\n  SCAN=C:\\a  \r\n\r\nPARAMS>\r\nbegin end.", {"RUN=Y", "SCAN=C:\\a"}, "\r\nbegin end."},
      {"empty block", "//<PARAMSPARAMS>begin end.", {}, "begin end."},
      {"no closing mark", "//<PARAMS\nRUN=Y\nbegin end.", {}, "//<PARAMS\nRUN=Y\nbegin end."},
      {"closing mark before the opening", "PARAMS> x //<PARAMS", {}, "PARAMS> x //<PARAMS"},
      {"no block", "begin end.", {}, "begin end."},
  };
  for (const auto& r : rows) {
    std::string s = r.script;
    EXPECT_EQ(TakeScriptParams(&s), r.params) << r.name;
    EXPECT_EQ(s, r.rest) << r.name;
  }
}

class FakeMain : public TMainCommandTarget {
 public:
  std::string ScanPathList() override { return "C:\\a\\;C:\\b\\"; }
  int32_t ThreatCount() override { return 3; }
  int32_t SuspiciousCount() override { return 5; }
  void EnableWindow(bool on) override { calls.push_back(on ? "enable" : "disable"); }
  void StartScan() override { calls.push_back("start"); }
  bool SaveLog(const std::string& f) override {
    calls.push_back("save " + f);
    return f != "bad";
  }
  void ClearLog() override { calls.push_back("clear"); }
  void SetWatchdog(int64_t ms) override { calls.push_back("watchdog " + std::to_string(ms)); }
  void DisableWatchdog() override { calls.push_back("no watchdog"); }
  void SetStatusText(const std::string& t) override { calls.push_back("status " + t); }
  void RefreshInterface() override { calls.push_back("refresh"); }
  void Terminate() override { calls.push_back("terminate"); }
  void SetProgressPosition(int32_t v) override { calls.push_back("pos " + std::to_string(v)); }
  void SetProgressMax(int32_t v) override { calls.push_back("max " + std::to_string(v)); }
  std::vector<std::string> calls;
};

TEST(HostCommands, TableOfNamesKindsAndAnswers) {
  struct Row {
    int kind;
    const char* command;
    const char* param;
    bool answer;
    const char* call;  // "" none
    TCommandValue result;
  } rows[] = {
      {0, " main-vircount ", "", true, "", int32_t{3}},
      {0, "MAIN-PODVIRCOUNT", "", true, "", int32_t{5}},
      {0, "ScanPath", "", true, "", std::string("C:\\a\\;C:\\b\\")},
      {1, "MAIN-VIRCOUNT", "", false, "", {}},
      {0, "MAIN-ENABLE", "", false, "", {}},
      {2, "MAIN-ENABLE", "", false, "", {}},
      {-1, "SCANPATH", "", false, "", {}},
      {1, "MAIN-NOSUCH", "", false, "", {}},
      {1, "MAIN-VIR COUNT", "", false, "", {}},
      {1, "main-enable", "", true, "enable", {}},
      {1, "MAIN-LOCKINTERFACE", "", true, "disable", {}},
      {1, "MAIN-UNLOCKINTERFACE", "", true, "enable", {}},
      {1, "MAIN-START", "", true, "start", {}},
      {1, "MAIN-SAVELOG", "C:\\log.txt", true, "save C:\\log.txt", {}},
      {1, "MAIN-SAVELOG", "bad", false, "save bad", {}},
      {1, "MAIN-CLEARLOG", "", true, "clear", {}},
      {1, "MAIN-SETWATCHDOG", "60", true, "watchdog 60000", {}},
      {1, "MAIN-SETWATCHDOG", "soon", true, "watchdog 100000000", {}},
      {1, "MAIN-SETWATCHDOG", "99999999999", true, "watchdog 100000000", {}},
      {1, "MAIN-DISABLEWATCHDOG", "", true, "no watchdog", {}},
      {1, "MAIN-STATUSBAR", "$YTK0001", true, "status $YTK0001", {}},
      {1, "MAIN-REFRESHINTERFACE", "", true, "refresh", {}},
      {1, "MAIN-TERMINATE", "", true, "terminate", {}},
      {1, "MAIN-PROGRESS-POS", "abc", false, "pos 0", {}},
      {1, "MAIN-PROGRESS-POS", "17", false, "pos 17", {}},
      {1, "MAIN-PROGRESS-MAX", " 250 ", false, "max 250", {}},
  };
  for (const auto& r : rows) {
    FakeMain m;
    TCommandValue result;
    EXPECT_EQ(ExecMainCommand(m, r.kind, r.command, r.param, result), r.answer) << r.command << " " << r.kind;
    EXPECT_EQ(result, r.result) << r.command;
    EXPECT_EQ(m.calls, *r.call ? std::vector<std::string>{r.call} : std::vector<std::string>{}) << r.command;
  }
}

}  // namespace
}  // namespace ytk::app
