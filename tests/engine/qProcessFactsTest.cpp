// The facts of the extended process check and the rule runs over them, with rule bases built by
// the format module and the real interpreter.
#include "engine/rules/qProcessFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BaseFixtures.h"
#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "engine/bases/qMemScanBase.h"
#include "engine/bases/qScriptBases.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

// The default of -1 tells a missing fact from one whose value is 0, such as WND.Visible with no
// visible window.
int32_t Fact(const TTokenList& facts, const std::string& name) {
  return QueryTokenVal(facts, name, -1);
}

// Hits with the same name and kind raise the value of one fact, so three hits of kind 2 leave a
// single entry worth 3, while kind 3 opens its own. SPY.2 and Spy.2 reach the same fact, as
// lookups ignore case.
TEST(ProcessFacts, MemorySignatureHitsCountPerNameAndKind) {
  TTokenList facts;
  for (int i = 0; i < 3; ++i) OnMemSignFound(facts, {"Spy", 2, 0, 0});
  OnMemSignFound(facts, {"Spy", 3, 0, 0});
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(Fact(facts, "SPY.2"), 3);
  EXPECT_EQ(Fact(facts, "Spy.3"), 1);
  // Blanks before the base's name are not part of the fact's name.
  OnMemSignFound(facts, {"  Spy", 2, 0, 0});
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(Fact(facts, "Spy.2"), 4);
}

TEST(ProcessFacts, WindowAndConnectionFacts) {
  struct Case {
    // VisibleC is 2 with no window at all, 1 with windows of which none is visible, and 0 as soon
    // as one is visible.
    int32_t all, visible, visibleC;
  } cases[] = {{0, 0, 2}, {2, 0, 1}, {3, 1, 0}};
  for (const Case& c : cases) {
    TTokenList facts;
    AddWindowFacts(facts, c.all, c.visible);
    EXPECT_EQ(Fact(facts, "WND.All"), c.all);
    EXPECT_EQ(Fact(facts, "WND.Visible"), c.visible);
    EXPECT_EQ(Fact(facts, "WND.VisibleC"), c.visibleC) << c.all << " " << c.visible;
  }

  TTokenList none;
  AddTcpFacts(none, {{2 - 1, 80}, {12, 25}});  // closed and delete-TCB rows count nowhere
  EXPECT_TRUE(none.empty());
  TTokenList facts;
  // Each row is a state and a port. State 2 is the listener; the next five rows make Connected 5,
  // and the last, in state 10, adds to neither Connected nor HTTP. Ports 25 and 110 are the two
  // mail rows, and 6669 is connected but lies outside the IRC ports.
  AddTcpFacts(facts, {{2, 0}, {5, 80}, {3, 25}, {9, 110}, {5, 6667}, {5, 6669}, {10, 80}});
  EXPECT_EQ(Fact(facts, "TCP.TCPPortListen"), 1);
  EXPECT_EQ(Fact(facts, "TCP.Connected"), 5);
  EXPECT_EQ(Fact(facts, "TCP.Listen.Mail"), 2);
  EXPECT_EQ(Fact(facts, "TCP.Listen.HTTP"), 1);
  EXPECT_EQ(Fact(facts, "TCP.Listen.IRC"), 1);
}

TEST(ProcessFacts, NetworkModuleNames) {
  // The whole name must match, in either case: a further ending such as .bak makes it another
  // file.
  for (const char* n : {"ws2_32.dll", "WININET.DLL", "urlmon.dll"}) EXPECT_TRUE(IsNetworkModuleName(n)) << n;
  for (const char* n : {"", "kernel32.dll", "ws2_32.dll.bak"}) EXPECT_FALSE(IsNetworkModuleName(n)) << n;
}

class ProcessRules : public ::testing::Test {
 protected:
  ProcessRules() : rules(""), mem("") {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    TMemDetectRec r;
    r.Name = "Hidden.Spy";
    r.Criteria1 = {{"WND.VisibleC", 0, 1}};
    r.Criteria2 = {{"ES.SPY", 1, 1}};
    mem.Rules.push_back(r);
  }
  // The log callback captures this fixture, so it has to go before the members it writes to. The
  // stop flag outlives a test and would end the next rule run early.
  ~ProcessRules() override {
    Ctx().Logger->SetOnLog(nullptr);
    Ctx().StopFlag = 0;
  }
  void Rules(const std::vector<std::pair<std::string, std::string>>& list) {
    // Rules run in list order, and both name and source are stored compressed.
    for (const auto& [name, src] : list) {
      std::string n, s;
      ASSERT_TRUE(CompressText(name, &n));
      ASSERT_TRUE(CompressText(src, &s));
      rules.Scripts.push_back({n, s});
    }
  }
  int Lines(const std::string& text, int32_t level) {
    int n = 0;
    for (const auto& l : logs) n += l.first == text && l.second == level;
    return n;
  }
  TESSystem rules;
  TMemScanBase mem;
  TESUserScript runner;
  std::vector<std::pair<std::string, int32_t>> logs;
};

TEST_F(ProcessRules, RulesAddFactsThatTheDetectionRulesTest) {
  // The first rule passes 7 under a name ending in #, yet the fact is ES.SPY with value 1. The
  // last rule stores the number of ES. facts, which is 1 only if it sees what the first rule
  // added.
  Rules({{"spy", "begin if QueryTokenVal('WND.VisibleC', 0) = 1 then AddToken('ES.Spy#', 7); end."},
         {"broken", "begin AddToken( end."},
         {"after", "begin AddToken('ES.After', QueryTokenGrCnt('ES.')); end."}});
  TTokenList facts;
  AddWindowFacts(facts, 2, 0);
  int pumps = 0;
  EXPECT_TRUE(RunProcessRules(facts, rules, runner, &mem, [&] { ++pumps; }));
  EXPECT_EQ(Fact(facts, "ES.SPY"), 1);
  EXPECT_EQ(Fact(facts, "ES.AFTER"), 1);  // the broken rule did not end the loop
  EXPECT_EQ(Lines("$YTK0630 1", kLogError), 1);
  EXPECT_EQ(Lines("$YTK0722 \"Hidden.Spy\"", kLogWarning), 1);
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(mem.Counters, &mem.OwnCounters);  // the base's own list is back
  // The fact list is a local of the test while runner and base live in the fixture, so a pointer
  // left to it would dangle.
  EXPECT_EQ(runner.Tokens, nullptr);

  // Visible windows: the rule does not fire, nor does the detection rule.
  logs.clear();
  TTokenList seen;
  AddWindowFacts(seen, 2, 1);
  EXPECT_TRUE(RunProcessRules(seen, rules, runner, &mem, nullptr));
  EXPECT_EQ(Lines("$YTK0722 \"Hidden.Spy\"", kLogWarning), 0);
}

TEST_F(ProcessRules, StopDuringTheRuleLoopSkipsTheDetectionRules) {
  Rules({{"spy", "begin AddToken('ES.Spy', 1); end."}, {"second", "begin AddToken('ES.Second', 1); end."}});
  TTokenList facts;
  // One window, none visible, gives VisibleC 1, and the first rule adds ES.Spy. Both criteria of
  // the detection rule therefore hold, and only the stop can explain its silence.
  AddWindowFacts(facts, 1, 0);
  runner.PumpMessages = [] { Ctx().StopFlag = 1; };  // the stop button, pressed inside the first rule
  EXPECT_FALSE(RunProcessRules(facts, rules, runner, &mem, nullptr));
  EXPECT_EQ(Fact(facts, "ES.SPY"), 1);
  EXPECT_EQ(Fact(facts, "ES.SECOND"), -1);
  EXPECT_EQ(Lines("$YTK0722 \"Hidden.Spy\"", kLogWarning), 0);
}

}  // namespace
}  // namespace ytk
