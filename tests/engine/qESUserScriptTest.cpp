// The expert-system rule runner through the real interpreter: the seven rule functions, the "#"
// flag of the token names, compile and run-time errors, and rules that loop or are stopped.
#include "engine/rules/qESUserScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qNeuralNetwork.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

class RuleRunner : public ::testing::Test {
 protected:
  RuleRunner() {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    es.Tokens = &tokens;
  }
  ~RuleRunner() override {
    Ctx().Logger->SetOnLog(nullptr);
    Ctx().StopFlag = 0;
    Ctx().Antivirus = nullptr;
    Ctx().WizardNeuralNetwork = nullptr;
  }
  // Runs a rule body and answers the value the rule stored in token "R".
  int32_t Eval(const std::string& expr) {
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(), [](const TToken& t) { return t.Name == "R"; }),
                 tokens.end());
    EXPECT_TRUE(es.RunRule("begin\n AddToken('R', " + expr + ");\nend.", "eval")) << expr;
    const TToken* r = FindToken(tokens, "R");
    return r ? r->Value : -999;
  }
  TESUserScript es;
  TTokenList tokens;
  std::vector<std::pair<std::string, int32_t>> logs;
};

TEST_F(RuleRunner, AddTokenFlagSetsOneAndReplacesByName) {
  ASSERT_TRUE(es.RunRule("begin\n AddToken('dll.foo#', 5);\nend.", "r1"));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].Name, "DLL.FOO");
  EXPECT_EQ(tokens[0].Value, 1);
  ASSERT_TRUE(es.RunRule("begin\n AddToken(' DLL.FOO ', 0); AddToken('x.y', -3);\nend.", "r2"));
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].Value, 0);
  EXPECT_EQ(tokens[1].Name, "X.Y");
  EXPECT_EQ(tokens[1].Value, -3);
  EXPECT_TRUE(logs.empty());
}

TEST_F(RuleRunner, QueriesFollowTheirOwnNameRules) {
  tokens = {{"DLL.FOO", 4}, {"DLL.BAR", 0}, {"File.Autorun", 1}, {"WND.VisibleC", 2}};
  struct Case {
    const char* expr;
    int32_t want;
  } cases[] = {
      {"QueryTokenVal('missing#', 7)", 7},      // the default stays as given, flag or not
      {"QueryTokenVal(' dll.foo ', 0)", 4},     // trimmed and case-blind
      {"QueryTokenVal('dll.foo#', 0)", 1},      // the flag turns a non-zero value into 1
      {"QueryTokenVal('dll.bar#', 9)", 0},      // an existing zero is no default
      {"Ord(TokenExists('dll.foo'))", 1},
      {"Ord(TokenExists(' DLL.FOO'))", 0},      // TokenExists does not trim
      {"QueryTokenGrCnt('')", 4},
      {"QueryTokenCnt('')", 7},
      {"QueryTokenGrCnt('dll.')", 2},
      {"QueryTokenCnt('DLL.')", 4},
      {"QueryTokenCnt('file.')", 1},
      {"QueryTokenGrCnt(' dll')", 0},           // prefixes are not trimmed
      {"QueryTokenCnt('nothing')", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

TEST_F(RuleRunner, RuleSeesItsNameAndLogsThroughAddToLog) {
  ASSERT_TRUE(es.RunRule("begin\n AddToLog('rule ' + AScriptName);\nend.", "Trojan.Rule"));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], std::make_pair(std::string("[ES]:rule Trojan.Rule"), 1));
}

TEST_F(RuleRunner, BlankAndBrokenRulesAnswerFalse) {
  EXPECT_FALSE(es.RunRule(" \r\n\t\r\n", "blank"));
  EXPECT_TRUE(logs.empty());

  const std::string broken = "begin\n AddToken('a', ;\nend.";
  EXPECT_FALSE(es.RunRule(broken, "broken"));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].first.rfind("[ES]:$YTK0630: broken ", 0), 0u) << logs[0].first;
  EXPECT_NE(logs[0].first.find(", $YTK0745 [2:"), std::string::npos) << logs[0].first;
  EXPECT_EQ(logs[0].second, 1);
  // The rule's line breaks show as numbers: a log line never spans lines.
  EXPECT_EQ(logs[1], std::make_pair(std::string("[ES]:begin#10 AddToken('a', ;#10end."), 1));
  EXPECT_TRUE(tokens.empty());

  // The interpreter starts from scratch for each rule: the next good rule runs.
  EXPECT_TRUE(es.RunRule("begin AddToken('ok', 1); end.", "good"));
  EXPECT_EQ(QueryTokenVal(tokens, "OK", 0), 1);
}

TEST_F(RuleRunner, RunTimeErrorIsLoggedWithItsRuleAndAnswersFalse) {
  const std::string rule = "var a, b : integer;\nbegin\n AddToken('before', 1); b := 0; a := 10 div b;\n AddToken('after', 1);\nend.";
  EXPECT_FALSE(es.RunRule(rule, "divider"));
  EXPECT_EQ(QueryTokenVal(tokens, "before", 0), 1);
  EXPECT_EQ(FindToken(tokens, "after"), nullptr);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].first.rfind("[ES]:$YTK0630: divider ", 0), 0u) << logs[0].first;
  EXPECT_NE(logs[0].first.find(", $YTK0745 [3:"), std::string::npos) << logs[0].first;
  EXPECT_EQ(logs[1].first,
            "[ES]:var a, b : integer;#10begin#10 AddToken('before', 1); b := 0; a := 10 div b;#10 AddToken('after', 1);#10end.");
}

TEST_F(RuleRunner, LoopingRuleIsStoppedByTheStepLimitAndTheStopFlag) {
  es.MaxSteps = 20000;
  const std::string loop = "begin\n AddToken('in', 1);\n while true do ;\nend.";
  EXPECT_FALSE(es.RunRule(loop, "spinner"));
  EXPECT_EQ(QueryTokenVal(tokens, "in", 0), 1);
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0].first.rfind("[ES]:$YTK0630: spinner ", 0), 0u) << logs[0].first;

  // The stop button: the flag is read while the rule runs, and a stop is no rule error.
  logs.clear();
  es.MaxSteps = 0;
  int calls = 0;
  es.PumpMessages = [&] {
    if (++calls == 3) Ctx().StopFlag = 1;
  };
  EXPECT_FALSE(es.RunRule("begin\n while true do AddToken('n', 1);\nend.", "pressed"));
  EXPECT_GE(calls, 3);  // the flag is polled every so many statements
  EXPECT_LT(calls, 3000);
  EXPECT_TRUE(logs.empty());
}

class ListedNetwork : public TWizardNeuralNetwork {
 public:
  void LoadDefinition(const std::string&, const std::vector<std::string>& lines) override { loaded = lines; }
  std::vector<std::string> loaded;
};

TEST_F(RuleRunner, ExecuteNeuroAnswersFalseAndAddsNoToken) {
  TAntivirus av("");
  std::string packed;
  ASSERT_TRUE(CompressText("IN=A\r\nOUT=B", &packed));
  av.Neuros.push_back({"Net1", packed});
  TWizardNeuralNetwork plain;
  Ctx().Antivirus = &av;
  Ctx().WizardNeuralNetwork = &plain;
  tokens = {{"A", 3}};
  for (const char* net : {"net1", "nosuch"}) {
    EXPECT_EQ(Eval(std::string("Ord(ExecuteNeuro('") + net + "'))"), 0) << net;
    EXPECT_EQ(tokens.size(), 2u) << net;  // A and the rule's own R
  }
  // A network object that names outputs gets them as tokens (value x 100); the definition's
  // lines reach it split.
  ListedNetwork listed;
  listed.OutputNames = {"NET.SCORE"};
  Ctx().WizardNeuralNetwork = &listed;
  EXPECT_EQ(Eval("Ord(ExecuteNeuro(' NET1 '))"), 0);
  EXPECT_EQ(listed.loaded, (std::vector<std::string>{"IN=A", "OUT=B"}));
  ASSERT_NE(FindToken(tokens, "NET.SCORE"), nullptr);
  EXPECT_EQ(FindToken(tokens, "NET.SCORE")->Value, 0);
}

TEST_F(RuleRunner, RulesReachNoFiles) {
  const std::string path = ::testing::TempDir() + "es_rule_wrote.txt";
  std::remove(path.c_str());
  const std::string rule = "var L : TStringList;\nbegin\n L := TStringList.Create;\n L.Add('x');\n L.SaveToFile('" +
                           path + "');\n AddToken('saved', 1);\nend.";
  EXPECT_FALSE(es.RunRule(rule, "writer"));
  EXPECT_EQ(FindToken(tokens, "saved"), nullptr);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

}  // namespace
}  // namespace ytk
