/*
 * Checks the parser that breaks an autostart command line into the files it names.
 * ParseCommandLine applies the rules in Rules and leaves its findings in Results and ClassResult,
 * which the tests compare as plain text. Questions about files, folders and variables go to a fake
 * path environment instead of the real disk. Rules are either set by hand or read by LoadBase from
 * an installed container, which must be in place before the call. The last test runs the shipped
 * rule base through the same path.
 */
#include "engine/autoruns/qParserAR.h"

#include <gtest/gtest.h>

#include "../core/PathEnvFake.h"
#include "BaseFixtures.h"
#include "core/runtime/qLogSystem.h"

namespace {

using ytk::TParserAR;
using ytk::TParserARRule;

// A number other than zero is appended after a # sign, so a classified text can be told from a
// plain file: the same path may appear as x.exe#7 or as x.exe.
std::vector<std::string> Texts(const TParserAR& p) {
  std::vector<std::string> out;
  for (const auto& r : p.Results) out.push_back(r.Text + (r.Number ? "#" + std::to_string(r.Number) : ""));
  return out;
}

// Records every existence probe, to show which texts reached the file system.
class ProbeEnv final : public ytk::IPathEnv {
 public:
  // Takes the place of the default environment for its lifetime and remembers the one before. Such
  // objects must end in the reverse order of their creation, or the wrong one is put back.
  explicit ProbeEnv(ytk::IPathEnv& inner) : inner_(inner), prev_(ytk::SetDefaultPathEnv(this)) {}
  ~ProbeEnv() override { ytk::SetDefaultPathEnv(prev_); }
  std::string WindowsFolder() override { return inner_.WindowsFolder(); }
  std::string SystemFolder() override { return inner_.SystemFolder(); }
  std::string SysWow64Folder() override { return inner_.SysWow64Folder(); }
  std::string TempFolder() override { return inner_.TempFolder(); }
  // The comma records the path first and then returns the inner answer. Only the three calls that
  // can look for a file keep a record; the others just pass through.
  bool FileExists(const std::string& p) override { return probes.push_back(p), inner_.FileExists(p); }
  bool DirectoryExists(const std::string& p) override { return probes.push_back(p), inner_.DirectoryExists(p); }
  std::string SearchOnPath(const std::string& n, const std::string& e) override {
    probes.push_back(n);
    return inner_.SearchOnPath(n, e);
  }
  bool ExpandEnvironment(const std::string& t, std::string* o) override { return inner_.ExpandEnvironment(t, o); }
  std::string GetEnv(const std::string& n) override { return inner_.GetEnv(n); }
  std::vector<std::string> probes;

 private:
  ytk::IPathEnv& inner_;
  ytk::IPathEnv* prev_;
};

class ParserARTest : public ::testing::Test {
 protected:
  // The parser starts without a base folder and without rules, so a test sees only the rules it
  // sets itself.
  ParserARTest() : parser("") {
    fs.AddFile("C:\\Program Files\\My App\\app.exe");
    fs.AddFile("C:\\Windows\\system32\\rundll32.exe");
    fs.AddFile("C:\\Windows\\system32\\shell32.dll");
    fs.AddFile("C:\\Windows\\system32\\svc.exe");
    fs.AddFile("C:\\Windows\\system32\\ctfmon.exe");
  }
  // One parser serves many calls in a test. Cases that expect an empty list come after cases with
  // results, so each parse has to start from a cleared list.
  std::vector<std::string> Parse(const std::string& text) {
    parser.ParseCommandLine(text, true);
    return Texts(parser);
  }
  ytktest::FakePathEnv fs;
  TParserAR parser;
};

using V = std::vector<std::string>;

TEST_F(ParserARTest, CommandLinesWithoutRules) {
  // How the separator cases work out: in ab,c.exe the comma is the third character and stays, so
  // the whole text counts by its extension. In abc,d.exe it is the fourth, the text is cut to abc,
  // and a bare word is no result. In abcd.exe,1 the cut leaves a name that has an extension.
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      // An existing file wins, blanks and all.
      {"C:\\Program Files\\My App\\app.exe", {"C:\\Program Files\\My App\\app.exe"}},
      // Quoted program with switches: the switches give nothing.
      {"\"C:\\Program Files\\My App\\app.exe\" /min -tray", {"C:\\Program Files\\My App\\app.exe"}},
      // Unquoted path with blanks: blanks inside existing folders do not split.
      {"C:\\Program Files\\My App\\app.exe -tray", {"C:\\Program Files\\My App\\app.exe"}},
      // The DLL runner and its DLL, both through the search path.
      {"rundll32.exe shell32.dll,Control_RunDLL",
       {"C:\\Windows\\system32\\rundll32.exe", "C:\\Windows\\system32\\shell32.dll"}},
      // A DLL not on the path still counts by its extension, cut at the comma.
      {"rundll32.exe C:\\gone\\x.dll,Entry", {"C:\\Windows\\system32\\rundll32.exe", "C:\\gone\\x.dll"}},
      {"%SystemRoot%\\system32\\svc.exe -k netsvcs", {"C:\\Windows\\system32\\svc.exe"}},
      {"%SYSTEMROOT%\\System32\\SVC.EXE", {"C:\\Windows\\System32\\SVC.EXE"}},
      // Drive roots and bare words are never results.
      {"C:\\", {}},
      {"C:\\ D:/", {}},
      {"notepad", {}},
      {"", {}},
      // A separator within the first three characters does not cut; later it does.
      {"ab,c.exe", {"ab,c.exe"}},
      {"abc,d.exe", {}},
      {"abcd.exe,1", {"abcd.exe"}},
      {"C:\\x\\a.exe;C:\\y\\b.exe", {"C:\\x\\a.exe"}},
      {"C:\\x\\a.exe?query", {"C:\\x\\a.exe"}},
      // Duplicates in different case are listed once.
      {"C:\\A\\x.exe c:\\a\\X.EXE", {"C:\\A\\x.exe"}},
      // Slashes become backslashes, except a switch after a blank.
      {"C:/dir//sub\\/a.exe /s", {"C:\\dir\\sub\\a.exe"}},
      // Two quoted parts, an unpaired quote, tabs and double blanks.
      {"\"C:\\a.exe\" \"C:\\b.dll\"", {"C:\\a.exe", "C:\\b.dll"}},
      {"\"C:\\a.exe", {"C:\\a.exe"}},
      {"C:\\a.exe\t\t-x  C:\\b.sys", {"C:\\a.exe", "C:\\b.sys"}},
      {"x.ocx", {"x.ocx"}},
      // An existing folder is not a result.
      {"C:\\Program Files\\My App\\", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.want) << c.text;
}

TEST_F(ParserARTest, ExtensionCutInsideFolderWithBlank) {
  // The blank after ".exe" lies before a backslash of an existing folder, so the split keeps it;
  // the ".EXE " cut removes the argument.
  fs.AddFile("C:\\a.exe x\\readme.txt");
  // Adding the readme makes the folder with the blank in its name exist, while C:\a.exe itself is
  // not in the fake: it is reported because of its extension alone.
  EXPECT_EQ(Parse("C:\\a.exe x\\y"), V({"C:\\a.exe"}));
}

TEST_F(ParserARTest, NetworkPathIsNeverProbed) {
  // Created before the first parse and on top of fs, so no question about a file can get past it.
  ProbeEnv probe(fs);
  // The share path is still a result, judged by its extension alone. Asking whether it exists
  // could make Windows contact the host and wait for it.
  EXPECT_EQ(Parse("\\\\host\\share\\evil.exe /s"), V({"\\\\host\\share\\evil.exe"}));
  EXPECT_EQ(Parse("//host/share/x.dll"), V({"\\\\host\\share\\x.dll"}));
  // Both spellings are checked because a probe made before the slashes are turned round would
  // carry the forward ones.
  for (const std::string& p : probe.probes) EXPECT_FALSE(p.rfind("\\\\", 0) == 0 || p.rfind("//", 0) == 0) << p;
}

TEST_F(ParserARTest, ClassificationComesFirstAndOnce) {
  parser.Rules = {{ytk::kParRuleClass, 9, "nothing.exe", ""},
                  {ytk::kParRuleClass, 7, "foo.exe\r\n*\\ctfmon.exe\n", ""},
                  {ytk::kParRuleClass, 8, "*", ""}};
  // Outer blanks are ignored, and the patterns of a rule stand on separate lines. Rule 9 does not
  // fit, and the second line of rule 7 does; rule 8 would fit too, but the first match ends the
  // search. The path found afterwards is the same text, so it is not listed twice.
  EXPECT_EQ(Parse("  C:\\Windows\\system32\\ctfmon.exe "), V({"C:\\Windows\\system32\\ctfmon.exe#7"}));
  EXPECT_EQ(parser.ClassResult, 7);
  // With the switch the text no longer ends in ctfmon.exe, so rule 7 fails and the catch-all 8
  // takes the whole line. That differs from the program's path, so both are listed, the classified
  // text first.
  EXPECT_EQ(Parse("C:\\Windows\\system32\\ctfmon.exe /x"),
            V({"C:\\Windows\\system32\\ctfmon.exe /x#8", "C:\\Windows\\system32\\ctfmon.exe"}));
  // Without rules the class must fall back to 0 and not keep the 8 from the parse before.
  parser.Rules.clear();
  Parse("C:\\Windows\\system32\\ctfmon.exe");
  EXPECT_EQ(parser.ClassResult, 0);
}

TEST_F(ParserARTest, TextRules) {
  parser.Rules = {
      {ytk::kParRulePrefix, 0, "\\??\\", ""},
      {ytk::kParRulePrefix, 0, "", "never"},  // an empty pattern is no rule
      {ytk::kParRuleSuffix, 0, ",-1", ""},
      {ytk::kParRuleReplace, 0, "\\systemroot\\", "C:\\Windows\\"},
      {ytk::kParRuleReplace, 0, "", "x"},
  };
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"\\??\\\\??\\C:\\x\\a.exe", {"C:\\x\\a.exe"}},
      {"C:\\x\\a.exe,-1,-1", {"C:\\x\\a.exe"}},
      {"\\SystemRoot\\System32\\svc.exe", {"C:\\Windows\\System32\\svc.exe"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.want) << c.text;
}

TEST_F(ParserARTest, SelfRecreatingRulesStop) {
  // Each replacement contains its own pattern, so repeating until nothing fits would never end;
  // the parser has to stop by itself.
  parser.Rules = {{ytk::kParRulePrefix, 0, "a", "aa"},
                  {ytk::kParRuleSuffix, 0, "z", "zz"},
                  {ytk::kParRuleReplace, 0, "q", "q q"}};
  ytk::InitLogSystem();
  // Each returns; what is left still parses.
  EXPECT_EQ(Parse("a C:\\x.exe z"), V({"C:\\x.exe"}));
  // Replacing q by q q fills the name with blanks, and the text splits there. The front piece C:\q
  // has no extension, so only the last piece, q.exe, is a result.
  EXPECT_EQ(Parse("C:\\q.exe"), V({"q.exe"}));
}

TEST(ParserARRules, RecordsRoundTrip) {
  // Covers a negative class number, line breaks inside a pattern and empty replacements, all of
  // which must come back exactly as written.
  std::vector<TParserARRule> rules = {{1, 0, "\\??\\", ""}, {50, -3, "a\r\nb*", ""}, {2, 5, "x", "#%SystemRoot%"}};
  std::string body, error;
  ASSERT_TRUE(ytk::WriteParserRules(rules, body, &error)) << error;
  std::vector<TParserARRule> back;
  ASSERT_TRUE(ytk::ReadParserRules(body, 3, back));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].Kind, rules[i].Kind);
    EXPECT_EQ(back[i].ClassNo, rules[i].ClassNo);
    EXPECT_EQ(back[i].Pattern, rules[i].Pattern);
    EXPECT_EQ(back[i].Replacement, rules[i].Replacement);
  }
  back.clear();
  // One byte less cuts into the third record: the call fails, but the two complete records before
  // it are kept.
  EXPECT_FALSE(ytk::ReadParserRules(ytk::ByteView(body.data(), body.size() - 1), 3, back));
  EXPECT_EQ(back.size(), 2u);
  // A negative count is refused and does not pass for an empty list.
  EXPECT_FALSE(ytk::ReadParserRules(body, -1, back));
  // 65536 characters are one more than a 16-bit length can express; the writer refuses the pattern
  // and gives an error text.
  EXPECT_FALSE(ytk::WriteParserRules({{1, 0, std::string(65536, 'a'), ""}}, body, &error));
  EXPECT_FALSE(error.empty());
}

class ParserARLoadTest : public ytktest::ContainerTest {
 protected:
  // The count is passed apart from the rules so that a test can state more records than the body
  // holds, and minVersion so that it can ask for a program newer than this one.
  std::string RuleBase(const std::vector<TParserARRule>& rules, int32_t count, double minVersion = 4.0) {
    std::string body, error;
    EXPECT_TRUE(ytk::WriteParserRules(rules, body, &error)) << error;
    return ytktest::BaseFile(body, count, 0, minVersion);
  }
  ytktest::FakePathEnv fs;
};

TEST_F(ParserARLoadTest, LoadsAndPreparesRules) {
  ytk::InitLogSystem();
  std::vector<TParserARRule> rules = {{1, 0, "\\SysRoot\\", "#%SystemRoot%\\"}, {3, 0, "  /X", ""}, {2, 0, "AB", "#c"}};
  Install({{"par.ytk", RuleBase(rules, 3)}});
  TParserAR p(Base());
  ASSERT_TRUE(p.LoadBase()) << p.ErrorText;
  ASSERT_EQ(p.Rules.size(), 3u);
  EXPECT_EQ(p.Rules[0].Pattern, "\\sysroot\\");
  EXPECT_EQ(p.Rules[0].Replacement, "C:\\Windows\\");
  EXPECT_EQ(p.Rules[1].Pattern, "  /x");
  EXPECT_EQ(p.Rules[2].Pattern, "AB");  // replace rules compare without case anyway
  EXPECT_EQ(p.Rules[2].Replacement, "c");
  EXPECT_EQ(p.BaseDate, ytktest::kTestDate);
  EXPECT_EQ(p.ErrorText, "");
  fs.AddFile("C:\\Windows\\x.exe");
  // Capitals in the text still meet the lower-case pattern, and the result uses the replacement
  // prepared by LoadBase.
  p.ParseCommandLine("\\SYSROOT\\x.exe", true);
  EXPECT_EQ(Texts(p), V({"C:\\Windows\\x.exe"}));
}

TEST_F(ParserARLoadTest, FailuresAreCollected) {
  ytk::InitLogSystem();
  std::string good = RuleBase({{1, 0, "a", ""}}, 1);
  // The same parser is used for every load below. ErrorText is not cleared between them, so the
  // number of parts grows with the failures.
  TParserAR p(Base());

  Install({{"other.ytk", good}});
  EXPECT_FALSE(p.LoadBase());
  EXPECT_NE(p.ErrorText.find("YTK-003"), std::string::npos) << p.ErrorText;

  std::string damaged = good;
  // Changing the last byte damages the content but leaves the start of the file intact.
  damaged.back() ^= 0x55;
  Install({{"par.ytk", damaged}});
  EXPECT_FALSE(p.LoadBase());

  Install({{"par.ytk", RuleBase({{1, 0, "a", ""}}, 1, 99.0)}});
  EXPECT_FALSE(p.LoadBase());
  std::vector<std::string> parts = ytk::SplitText(p.ErrorText, ";");
  // One part per failure so far, in order: base not found, base damaged, version too high.
  ASSERT_EQ(parts.size(), 3u) << p.ErrorText;
  EXPECT_EQ(parts[0].find("YTK-003"), 0u);
  EXPECT_EQ(parts[1].find("YTK-001"), 0u);
  EXPECT_EQ(parts[2].find("YTK-002"), 0u);

  std::string notBase = good;
  // With its first byte changed the file is not taken for a base at all. The load fails, but no
  // fourth part is added to the text.
  notBase[0] = 'X';
  Install({{"par.ytk", notBase}});
  EXPECT_FALSE(p.LoadBase());
  EXPECT_EQ(ytk::SplitText(p.ErrorText, ";").size(), 3u);

  // A count beyond the records: the rules read stay, and the base counts as damaged.
  Install({{"par.ytk", RuleBase({{1, 0, "a", ""}, {3, 0, "b", ""}}, 5)}});
  EXPECT_FALSE(p.LoadBase());
  // Five records are stated and two are present. Unlike the failures above, this one leaves usable
  // rules behind although LoadBase returns false.
  EXPECT_EQ(p.Rules.size(), 2u);
  EXPECT_EQ(ytk::SplitText(p.ErrorText, ";").size(), 4u);

  // A failed reload leaves no rules.
  Install({{"par.ytk", good}});
  ASSERT_TRUE(p.LoadBase());
  // The new rule replaces the two from the load before and is not added to them.
  EXPECT_EQ(p.Rules.size(), 1u);
  Install({{"other.ytk", good}});
  EXPECT_FALSE(p.LoadBase());
  EXPECT_TRUE(p.Rules.empty());
}

}  // namespace

namespace {

// The rule set the program ships with, as ytkdb builds it from base/par.txt.
TEST(ParserARDefaultBase, KernelFormPathsResolve) {
  ytk::InitLogSystem();
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db)) << YTK_DEFAULT_DB;
  ytktest::ScopedContainer c(db);
  ytktest::FakePathEnv fs;
  ytktest::TempDir dir;
  // The folder is new and empty, so the rules have to come from the container made of the database
  // file.
  TParserAR p(dir.Path());
  ASSERT_TRUE(p.LoadBase()) << p.ErrorText;
  EXPECT_GT(p.BaseDate, 46000.0) << "dated at build time";
  fs.AddFile("C:\\Windows\\system32\\drivers\\x.sys");
  for (const char* text : {"\\??\\C:\\Windows\\system32\\drivers\\x.sys", "\\SystemRoot\\system32\\drivers\\x.sys",
                           "System32\\drivers\\x.sys"}) {
    // All three spellings must lead to the one file known to the fake. The last has no root at
    // all, so it can be resolved only against the Windows folder, and its capital S does not show
    // in the result.
    p.ParseCommandLine(text, true);
    EXPECT_EQ(Texts(p), V({"C:\\Windows\\system32\\drivers\\x.sys"})) << text;
  }
}

}  // namespace
