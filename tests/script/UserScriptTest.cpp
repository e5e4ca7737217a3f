#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "engine/drivers/qYTKDriverBC.h"
#include "engine/qAVKernel.h"
#include "engine/qVirFileList.h"
#include "investigate/quarantine/uAutoQurantine.h"
#include "script/qScriptFunctions.h"

namespace ytktest {
namespace {

using ytk::THostValue;

TEST_F(ScriptHostTest, OutResIsKeptFromTheLastGoodRunOnly) {
  EXPECT_TRUE(Run("begin OutRes := 'abc' end."));
  EXPECT_EQ(script.OutResult, "abc");
  EXPECT_FALSE(Run("begin OutRes := 'def' en."));
  EXPECT_EQ(script.OutResult, "abc");
  EXPECT_TRUE(Run("begin OutRes := 'ghi'; RunScan end.", /*checkOnly=*/true));
  EXPECT_EQ(script.OutResult, "abc");
  // Check-only executes nothing: the only command is the end of the run.
  commands.clear();
  EXPECT_TRUE(Run("begin RunScan; ExitYTK end.", true));
  EXPECT_EQ(CommandNames(), std::vector<std::string>{"MAIN-ENABLE"});
}

TEST_F(ScriptHostTest, BlankTextIsFalseSilentAndStillEnables) {
  EXPECT_FALSE(Run("  \r\n\t \n"));
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, "MAIN-ENABLE");
  EXPECT_EQ(commands[0].kind, 1);
  EXPECT_FALSE(script.Running);
}

TEST_F(ScriptHostTest, CompileErrorLogsOneLineWithRowAndColumn) {
  const std::string text = "begin\n  AddToLog('x');\n    NoSuchRoutine(1);\nend.";
  EXPECT_FALSE(Run(text));
  EXPECT_EQ(script.LastErrorPos, "3:5");
  ASSERT_FALSE(script.LastErrorMessage.empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "$YTK0681: " + script.LastErrorMessage + ", $YTK0745 [3:5]");

  log.clear();
  script.SetLogEnabled(false);
  EXPECT_FALSE(Run(text));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(script.LastErrorMessage.empty());
  // A good run clears what the failed one left.
  script.SetLogEnabled(true);
  EXPECT_TRUE(Run("begin end."));
  EXPECT_EQ(script.LastErrorMessage, "");
  EXPECT_EQ(script.LastErrorPos, "");
}

TEST_F(ScriptHostTest, ConstantsAndArgumentsReachTheScript) {
  const std::string text =
      "begin OutRes := IntToStr(KEY_WOW64_32KEY) + ',' + IntToStr(KEY_WOW64_64KEY) + ',' + AFileName + ',' + "
      "AScriptName end.";
  EXPECT_TRUE(Run(text));
  EXPECT_EQ(script.OutResult, "512,256,,");
  EXPECT_TRUE(script.ExecuteScriptText("CHECK", text, false, "Reset proxy"));
  EXPECT_EQ(script.OutResult, "512,256,CHECK,Reset proxy");
  // The DWord type is a variant: a script may declare with it.
  EXPECT_TRUE(Run("var D : DWord; begin D := 'x'; D := 5; OutRes := IntToStr(D) end."));
  EXPECT_EQ(script.OutResult, "5");
}

TEST_F(ScriptHostTest, AddToLogTakesTheLevelsOfFindingsAndErrorsButNotDebug) {
  std::vector<std::pair<std::string, int32_t>> lines;
  ytk::ThreadCtx().Logger->SetOnLog([&](const std::string& t, int32_t level) { lines.emplace_back(t, level); });
  EXPECT_TRUE(Run("begin AddToLog('plain'); AddToLog('found', 2); AddToLog('zero', 0); AddToLog('threat', 3);"
                  " AddToLog('error', 10); AddToLog('debug', 11); AddToLog('negative', -1) end."));
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{
                       {"plain", 1}, {"found", 2}, {"zero", 0}, {"threat", 3}, {"error", 10}, {"debug", 1}, {"negative", 1}}));
  script.SetLogEnabled(false);
  EXPECT_TRUE(Run("begin AddToLog('silent', 2) end."));
  EXPECT_EQ(lines.size(), 7u);
  script.SetLogEnabled(true);
}

TEST_F(ScriptHostTest, StopEndsTheRunSilentlyAtTheNextGeneralCall) {
  onCommand = [this](const std::string& cmd) {
    if (cmd == "MAIN-LOCKINTERFACE") script.RequestAbort();
  };
  EXPECT_FALSE(Run("begin LockInterface; AddToLog('after stop'); OutRes := 'ran on' end."));
  EXPECT_TRUE(script.LastRunStopped);
  EXPECT_EQ(script.LastRunError, "");
  EXPECT_EQ(LinesWith(log, "after stop"), 0);
  EXPECT_TRUE(log.empty()) << log[0];
  EXPECT_FALSE(script.Running);
  EXPECT_EQ(CommandNames(), (std::vector<std::string>{"MAIN-LOCKINTERFACE", "MAIN-ENABLE"}));
  EXPECT_EQ(script.OutResult, "");
  // The next run starts with the request cleared.
  onCommand = nullptr;
  EXPECT_EQ(Out("OutRes := 'again'"), "again");
  EXPECT_FALSE(script.AbortRequested);
  EXPECT_FALSE(script.LastRunStopped);
}

TEST_F(ScriptHostTest, StopEndsALoopThatCallsNothing) {
  onCommand = [this](const std::string& cmd) {
    if (cmd == "MAIN-START") script.RequestAbort();
  };
  EXPECT_FALSE(Run("var i : integer; begin RunScan; i := 0; while true do i := i + 1; end."));
  EXPECT_TRUE(script.LastRunStopped);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(script.Running);
}

TEST_F(ScriptHostTest, ARunThatDoesNotReachItsEndIsAFailureTheCallerCanTellApart) {
  struct Row {
    const char* name;
    const char* text;
    uint64_t maxSteps;
    bool result;
    const char* error;  // part of LastRunError; empty: none
    const char* errorPos;
  } rows[] = {
      {"runs to its end", "begin OutRes := 'x' end.", 0, true, "", ""},
      {"raises", "begin OutRes := 'x';\n  raise Exception.Create('boom') end.", 0, false, "boom", "2:3"},
      {"a library function fails", "begin OutRes := IntToStr(StrToInt('z')) end.", 0, false, "z", "1:7"},
      {"the step limit", "var i : integer; begin i := 0; while true do i := i + 1 end.", 1000, false, "Step limit", ""},
      {"does not compile", "begin OutRes := ; end.", 0, false, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    script.OutResult = "before";
    script.MaxSteps = r.maxSteps;
    log.clear();
    EXPECT_EQ(Run(r.text), r.result);
    const std::string error = r.error;
    if (error.empty()) {
      EXPECT_EQ(script.LastRunError, "");
    }
    else EXPECT_NE(script.LastRunError.find(error), std::string::npos) << script.LastRunError;
    EXPECT_EQ(script.LastRunErrorPos, r.errorPos);
    EXPECT_EQ(script.LastRunFailed(), !error.empty());
    EXPECT_FALSE(script.LastRunStopped);
    EXPECT_EQ(script.OutResult, r.result ? "x" : "before");
    if (!r.result) {
      EXPECT_EQ(LinesWith(log, "$YTK0681: "), 1);
    }
    EXPECT_FALSE(script.Running);
  }
  script.MaxSteps = 0;
}

TEST_F(ScriptHostTest, ARunRequestedDuringARunIsRefused) {
  bool inner = true;
  onCommand = [&](const std::string& cmd) {
    if (cmd == "MAIN-START") inner = script.ExecuteScriptText("", "begin OutRes := 'inner' end.", false, "");
  };
  EXPECT_TRUE(Run("begin RunScan; OutRes := 'outer' end."));
  EXPECT_FALSE(inner);
  EXPECT_EQ(script.OutResult, "outer");
  EXPECT_EQ(LinesWith(log, "already running"), 1);
}

TEST_F(ScriptHostTest, EveryLibraryDeclarationRegisters) {
  EXPECT_EQ(ytk::ScriptLibrary().size(), 238u);
  EXPECT_TRUE(Run("begin end.", true));
  EXPECT_TRUE(log.empty()) << log[0];
  // Names from every family compile, with their declared parameters.
  EXPECT_TRUE(Run("var S : TFileSearch; b : boolean; i : integer; s2 : string;\n"
                  "begin\n"
                  "  S := TFileSearch.Create(nil); b := S.FindFirst('x'); b := S.Found and S.ISDir;\n"
                  "  s2 := S.FileName; i := S.FileAttr; S.Free;\n"
                  "  b := RegKeyExists('HKEY_LOCAL_MACHINE', 'x'); b := DeleteFile('x');\n"
                  "  b := WMI_Init('h', 'ns'); GlobalProgressStep; GlobalProgressStep(2); b := BC_Activate;\n"
                  "  b := DownloadFile('u', 'f'); i := ExecuteWizard('db', 1, 2, true);\n"
                  "  b := TerminateProcessByName('x'); i := CheckSPI;\n"
                  "end.",
                  true))
      << script.LastErrorMessage << " at " << script.LastErrorPos;
}

// A row without its handler, a name declared twice, or a row that runs another's handler would
// be found only when a script calls it.
TEST(ScriptLibraryTable, EveryRowHasAHandlerOfItsOwnAndANameOfItsOwn) {
  std::set<std::string> names;
  std::map<ytk::TScriptHandler, std::string> owner;
  for (const ytk::TScriptLibraryEntry& e : ytk::ScriptLibrary()) {
    const std::string d = e.declaration;
    const size_t p = d.find_first_not_of(' ', d.find(' '));
    const std::string name = d.substr(p, d.find_first_of(" (:;", p) - p);
    EXPECT_NE(e.handler, nullptr) << name;
    EXPECT_TRUE(names.insert(ytk::AnsiUpperCase(name)).second) << name << " is declared twice";
    if (!e.handler || e.handler == ytk::LibNotBuilt) continue;
    const auto [it, fresh] = owner.emplace(e.handler, name);
    EXPECT_TRUE(fresh) << name << " runs the handler of " << it->second;
  }
  EXPECT_EQ(names.size(), ytk::ScriptLibrary().size());
}

// Each row of the list with the name its handler must have: Lib + the declared name.
std::map<std::string, std::string> UstListedHandlers() {
  std::map<std::string, std::string> out;  // handler -> declared name
  auto declaredName = [](const std::string& d) {
    const size_t p = d.find_first_not_of(' ', d.find(' '));
    return d.substr(p, d.find_first_of(" (:;", p) - p);
  };
  auto add = [&](const char* handler, const std::string& name) {
    EXPECT_TRUE(out.emplace(handler, name).second) << handler << " has two rows";
  };
#define YTK_SCRIPT_FN(family, handler, declaration) add(#handler, declaredName(declaration));
#define YTK_SCRIPT_WIN_FN(family, handler, declaration) add(#handler, declaredName(declaration));
#define YTK_SEARCH_PROPERTY(handler, name, type) add(#handler, name);
#include "script/qScriptFunctionList.h"
  return out;
}

// Every handler the script sources define, by the name of its file; both trees' halves are read,
// whichever tree runs the test.
std::map<std::string, std::string> UstDefinedHandlers(int* files) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(YTK_SCRIPT_SOURCES), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".cpp") continue;
    ++*files;
    std::ifstream in(it->path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("void Lib", 0) != 0) continue;
      const size_t open = line.find('(');
      if (open == std::string::npos || line.compare(open, 16, "(TYtkUserScript&") != 0) continue;
      out.emplace(line.substr(5, open - 5), it->path().filename().string());
    }
  }
  return out;
}

// A row without a handler fails the link of the tree that builds it, but natively a Windows-only
// row links without one; a handler without a row is never registered and no link sees it. Both
// are read here from the sources, in either tree.
TEST(ScriptLibraryTable, EveryHandlerOfTheSourcesHasItsRowAndEveryRowItsHandler) {
  const std::map<std::string, std::string> listed = UstListedHandlers();
  int files = 0;
  std::map<std::string, std::string> defined = UstDefinedHandlers(&files);
  ASSERT_GE(files, 10) << "the script sources were not read from " << YTK_SCRIPT_SOURCES;
  // The answer of a row whose handler this tree lacks, not a function of its own.
  ASSERT_EQ(defined.erase("LibNotBuilt"), 1u);
  for (const auto& [handler, file] : defined)
    EXPECT_TRUE(listed.count(handler)) << handler << " (" << file << ") has no row in qScriptFunctionList.h";
  for (const auto& [handler, name] : listed) {
    EXPECT_TRUE(defined.count(handler)) << handler << " is listed but defined in no source of src/script";
    EXPECT_EQ(handler, "Lib" + name) << "the row of " << name << " names another's handler";
  }
  // The library's rows and the TFileSearch properties.
  EXPECT_EQ(listed.size(), ytk::ScriptLibrary().size() + 7);
}

TEST_F(ScriptHostTest, AFunctionOfAFamilyNotBuiltIsAScriptErrorNamingIt) {
  // The updater is not there until the program installs it.
  EXPECT_FALSE(Run("begin ExecuteAVUpdate; OutRes := 'went on' end."));
  EXPECT_EQ(script.OutResult, "");  // the run ended at the call
  EXPECT_EQ(LinesWith(log, "EXECUTEAVUPDATE is not available in this build"), 1);
  // Scripts may catch it like any error.
  EXPECT_EQ(Out("try ExecuteAVUpdateEx('', 0, '', '', '') except OutRes := ExceptionMessage end"),
            "EXECUTEAVUPDATEEX is not available in this build");
}

TEST_F(ScriptHostTest, ExecuteSysCheckExWritesTheReportBetweenItsTwoLines) {
  const ScopedTempDir dir("ytk_syscheck");
  const std::string page = dir / "r.htm";
  // No sections, no archive (bit 5): the page and its XML twin.
  EXPECT_EQ(Out("ExecuteSysCheckEx('" + page + "', 0, false, 32); OutRes := 'went on'"), "went on");
  EXPECT_TRUE(std::filesystem::exists(page));
  EXPECT_TRUE(std::filesystem::exists(dir / "r.xml"));
  EXPECT_FALSE(std::filesystem::exists(dir / "r.zip"));
  const auto first = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("$YTK0191") != std::string::npos; });
  const auto last = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.find("$YTK0323") != std::string::npos; });
  ASSERT_NE(first, log.end());
  ASSERT_NE(last, log.end());
  EXPECT_LT(first, last);
  // A report that cannot be written is not the script's error.
  EXPECT_EQ(Out("ExecuteSysCheckEx('" + (dir.path / "no" / "such" / "r.htm").string() + "', 0, false, 32); OutRes := 'went on'"),
            "went on");
}

// A step manager that raises while it reads its list.
class FailingStep : public ytk::TQuarantineStep {
 public:
  void RefreshList() override { throw std::runtime_error("list unreadable"); }
  void QuarantineUnknown() override {}
};

TEST_F(ScriptHostTest, ExecuteAutoQuarantineRunsBetweenItsTwoLines) {
  ytk::TAutoQuarantineHost& host = ytk::AutoQuarantineHost();
  const ytk::TAutoQuarantineHost saved = host;
  std::vector<int> steps;
  host.ProcessMessages = nullptr;
  host.ProgressBar = nullptr;
  host.NewStep = [&](ytk::TAutoQuarantineStep id, const ytk::TAutoQuarantineOptions&) -> std::unique_ptr<ytk::TQuarantineStep> {
    steps.push_back(static_cast<int>(id));
    return nullptr;
  };
  EXPECT_EQ(Out("ExecuteAutoQuarantine; OutRes := 'went on'"), "went on");
  EXPECT_EQ(steps.size(), 14u) << "every category";
  EXPECT_EQ(LinesWith(log, "$YTK0190"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK0040"), 1);
  // A manager's error ends the procedure without its second line; the script goes on.
  host.NewStep = [](ytk::TAutoQuarantineStep, const ytk::TAutoQuarantineOptions&) -> std::unique_ptr<ytk::TQuarantineStep> {
    return std::make_unique<FailingStep>();
  };
  EXPECT_EQ(Out("ExecuteAutoQuarantine; OutRes := 'went on'"), "went on");
  EXPECT_EQ(LinesWith(log, "$YTK0190"), 2);
  EXPECT_EQ(LinesWith(log, "$YTK0040"), 1);
  host = saved;
}

TEST_F(ScriptHostTest, GeneralStringFunctions) {
  const struct {
    const char* expr;
    const char* want;
  } cases[] = {
      {"StringReplace('aXbxc', 'x', '-')", "a-b-c"},
      {"StringReplace('abc', '', '-')", "abc"},
      {"StringReplace('AbAB', 'ab', 'ab!')", "ab!ab!"},
      {"IntToStr(StrToIntDef('12a', 7))", "7"},
      {"IntToStr(StrToIntDef(' 42', 7))", "42"},
      {"IntToStr(StrToIntDef('$FF', 7))", "255"},
      {"IntToStr(StrToIntDef('-2147483648', 7))", "-2147483648"},
      {"IntToStr(StrToIntDef('2147483648', 7))", "7"},
      {"IntToStr(StrToIntDef('', 7))", "7"},
      {"IntToHEX(255, 4)", "00FF"},
      {"IntToHEX(-1, 2)", "FFFFFFFF"},
      {"IntToHEX(0, 0)", "0"},
      {"TranslateStr('plain')", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(Out(std::string("OutRes := ") + c.expr), c.want) << c.expr;
  EXPECT_EQ(Out("if GetYTKVersion = 4.43 then OutRes := 'ok'"), "ok");
  EXPECT_EQ(Out("OutRes := GetYTKDirectory"), "C:\\Tools\\");
  EXPECT_EQ(Out("if IsNT then OutRes := 'nt'"), "nt");
}

TEST_F(ScriptHostTest, StringReplaceFoldsCyrillicByTheCodePage) {
  if (ytk::ToAnsi("\u0416") == "?") GTEST_SKIP() << "the ANSI code page has no Cyrillic letters";
  const struct {
    const char *s, *oldPattern, *newPattern, *want;  // UTF-8; the script sees them in the code page
  } cases[] = {
      {"Привет, МИР и мир", "мир", "world", "Привет, world и world"},
      {"ёлка ЁЛКА", "Ё", "е", "елка еЛКА"},  // Ё and ё lie outside the contiguous letters
      {"Файл.EXE", "файл.exe", "x", "x"},
      {"A А", "а", "-", "A -"},  // a Latin A is no Cyrillic А
  };
  for (const auto& c : cases) {
    const std::string body = "OutRes := StringReplace('" + ytk::ToAnsi(c.s) + "', '" + ytk::ToAnsi(c.oldPattern) + "', '" +
                             ytk::ToAnsi(c.newPattern) + "')";
    EXPECT_EQ(Out(body), ytk::ToAnsi(c.want)) << c.s;
  }
}

TEST_F(ScriptHostTest, GeneralHostCommands) {
  std::vector<std::string> setup;
  script.SetSetupHandler([&](const std::string& t) { setup.push_back(t); });
  EXPECT_TRUE(Run("begin ActivateWatchDog(0); ActivateWatchDog(-5); ActivateWatchDog(30); RunScan; ExitYTK;\n"
                  "LockInterface; UnLockInterface; ClearLog; SetStatusBarText('Working'); SaveLog('');\n"
                  "SetupYTK('LANG=EN') end."));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"MAIN-DISABLEWATCHDOG", ""}, {"MAIN-DISABLEWATCHDOG", ""}, {"MAIN-SETWATCHDOG", "30"},
      {"MAIN-START", ""},           {"MAIN-TERMINATE", ""},       {"MAIN-LOCKINTERFACE", ""},
      {"MAIN-UNLOCKINTERFACE", ""}, {"MAIN-CLEARLOG", ""},        {"MAIN-STATUSBAR", "Working"},
      {"MAIN-SAVELOG", ""},         {"MAIN-ENABLE", ""}};
  ASSERT_EQ(commands.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(commands[i].command, want[i].first) << i;
    EXPECT_EQ(commands[i].param, want[i].second) << i;
    EXPECT_EQ(commands[i].kind, 1) << i;
  }
  EXPECT_EQ(setup, std::vector<std::string>{"LANG=EN"});
  // Without handlers the commands and settings go nowhere and the script runs on.
  ytk::TYtkUserScript bare;
  EXPECT_TRUE(bare.ExecuteScriptText("", "begin RunScan; SetupYTK('A=1'); OutRes := 'done' end.", false, ""));
  EXPECT_EQ(bare.OutResult, "done");
}

TEST_F(ScriptHostTest, AddLineToTxtFileAppendsLines) {
  const ScopedTempDir dir("ytk_script");
  const std::string file = dir / "out.txt";
  EXPECT_EQ(Out("if AddLineToTxtFile('', 'x') then OutRes := 'yes' else OutRes := 'no'"), "no");
  EXPECT_EQ(Out("if AddLineToTxtFile('" + file + "', 'first') and AddLineToTxtFile('" + file +
                "', 'second') then OutRes := 'yes'"),
            "yes");
  EXPECT_EQ(FileText(file), "first\r\nsecond\r\n");
  EXPECT_EQ(Out("if not AddLineToTxtFile('" + (dir.path / "no" / "such" / "x.txt").string() +
                "', 'x') then OutRes := 'no'"),
            "no");
}

// A user who owns the folder plants a link, or a second name of a file he cannot write, where
// the administrator's script appends: the line lands nowhere, and the log says why.
TEST_F(ScriptHostTest, AddLineToTxtFileRefusesALinkOrASecondNameOfAnotherFile) {
  const ScopedTempDir dir("ytk_script_links");
  std::filesystem::create_directories(dir.path / "victim");
  std::filesystem::create_directories(dir.path / "userdir");
  const std::string victim = (dir.path / "victim" / "v.txt").string();
  ASSERT_TRUE(ytktest::WriteFileBytes(victim, "precious\r\n"));
  const std::string linked = (dir.path / "userdir" / "link.txt").string();
  const std::string second = (dir.path / "userdir" / "second.txt").string();
  std::string why;
  if (!ytktest::MakeFileSymlink(linked, (std::filesystem::path("..") / "victim" / "v.txt").string(), &why))
    GTEST_SKIP() << why;
  struct LinkGone {
    std::string link;
    ~LinkGone() { ytktest::RemoveFileSymlink(link); }
  } gone{linked};
  std::error_code ec;
  std::filesystem::create_hard_link(victim, second, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(FileText(linked), "precious\r\n");
  const struct {
    const std::string* name;
    const char* key;
  } rows[] = {{&linked, "$YTK7960 "}, {&second, "$YTK7961 "}};
  for (const auto& r : rows) {
    SCOPED_TRACE(*r.name);
    log.clear();
    EXPECT_EQ(Out("if AddLineToTxtFile('" + *r.name + "', 'planted') then OutRes := 'yes' else OutRes := 'no'"), "no");
    EXPECT_EQ(FileText(victim), "precious\r\n");
    EXPECT_EQ(LinesWith(log, r.key + *r.name), 1);
    EXPECT_EQ(log.size(), 1u);
  }
}

TEST_F(ScriptHostTest, ExecuteFileWaitsAndTerminates) {
  const uint32_t start = platform.tick;
  EXPECT_EQ(Out("if ExecuteFile('C:\\Program Files\\Tool\\x.exe', '/s', 0, 1000, true) then OutRes := 'started'"),
            "started");
  // The program path is quoted, so a blank cannot make it start another program.
  EXPECT_EQ(platform.started, std::vector<std::string>{"\"C:\\Program Files\\Tool\\x.exe\" /s"});
  EXPECT_EQ(platform.startMode, 0);
  EXPECT_TRUE(platform.ended);
  EXPECT_EQ(platform.tick - start, 1000u);
  EXPECT_EQ(platform.closed, 1);
  EXPECT_EQ(LinesWith(log, "$YTK0799 1000 $YTK1294"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK0279 C:\\Program Files\\Tool\\x.exe /s"), 1);

  // A child that ends first is not terminated; no wait means no terminate either.
  const struct {
    const char* call;
    uint32_t childMs;
    bool terminated;
  } cases[] = {
      {"ExecuteFile('\"C:\\a b\\y.exe\"', '', 1, 5000, true)", 300, false},
      {"ExecuteFile('y.exe', '', 1, 0, true)", 10000, false},
      {"ExecuteFile('y.exe', '', 1, 500, false)", 10000, false},
  };
  for (const auto& c : cases) {
    platform.ended = false;
    platform.childRunsMs = c.childMs;
    EXPECT_EQ(Out(std::string("if ") + c.call + " then OutRes := 'started'"), "started") << c.call;
    EXPECT_EQ(platform.ended, c.terminated) << c.call;
  }
  EXPECT_EQ(platform.started[1], "\"C:\\a b\\y.exe\" ");
  EXPECT_EQ(platform.closed, 4);
  platform.canStart = false;
  EXPECT_EQ(Out("if not ExecuteFile('nothing.exe', '', 1, 1000, true) then OutRes := 'not started'"), "not started");
}

TEST_F(ScriptHostTest, SaveCSVLogWritesTheFoundListIntoANewFolder) {
  auto& list = ytk::Ctx().VirFileList;
  if (!list) list = std::make_unique<ytk::TVirFileList>();
  list->Clear();
  list->Add("c:\\x\\bad.exe", "Trojan.Test", 1, 7);
  list->Add("c:\\y\\odd.dll", "Suspicious", 2, 0);
  const ScopedTempDir dir("ytk_csv");
  const std::string file = (dir.path / "new" / "found.csv").string();
  EXPECT_EQ(Out("SaveCSVLog('" + file + "'); OutRes := 'x'"), "x");
  EXPECT_EQ(FileText(file), "c:\\x\\bad.exe;1;Trojan.Test\r\nc:\\y\\odd.dll;2;Suspicious\r\n");
  list->Clear();
}

TEST_F(ScriptHostTest, SleepWaitsOnTheTickCountAcrossItsWrap) {
  const uint32_t start = platform.tick;
  EXPECT_EQ(Out("Sleep(0); SleepMS(1); Sleep(-3); OutRes := 'x'"), "x");
  EXPECT_EQ(platform.tick, start);
  EXPECT_EQ(Out("Sleep(10); OutRes := 'x'"), "x");
  EXPECT_EQ(platform.tick - start, 10000u);
  const uint32_t before = platform.tick;
  EXPECT_EQ(Out("SleepMS(100); OutRes := 'x'"), "x");
  EXPECT_EQ(platform.tick - before, 100u);
}

// Both pauses alike: longer than the 32-bit tick counter can measure, they still wait it out,
// and the Stop button ends either at its next pump, and the script with it.
TEST_F(ScriptHostTest, PausesLongerThanTheTickCounterEndAndStopEndsThemEarly) {
  struct Row {
    const char* call;
    uint64_t ms;
  } const rows[] = {{"SleepMS(4294967296 + 5000)", 4294967296ull + 5000}, {"Sleep(4294968)", 4294968000ull}};
  const uint32_t step = 3u << 23;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.call);
    int pumps = 0;
    platform.onPump = [&] {
      if (++pumps > 100000) throw std::runtime_error("hang guard");
    };
    platform.sleepStep = step;
    const uint32_t before = platform.tick;
    EXPECT_EQ(Out(std::string(r.call) + "; OutRes := 'x'"), "x");
    EXPECT_EQ(LinesWith(log, "$YTK0654"), 0);
    EXPECT_LT(pumps, 300);
    // Every step taken until the whole time passed, seen through the wrapping counter.
    const uint64_t steps = (r.ms + step - 1) / step;
    EXPECT_EQ(static_cast<uint32_t>(platform.tick - before), static_cast<uint32_t>(steps * step));
  }
  for (const char* call : {"SleepMS(100000)", "Sleep(100)"}) {
    SCOPED_TRACE(call);
    platform.sleepStep = 0;
    int pumps = 0;
    platform.onPump = [&] {
      if (++pumps == 3) script.RequestAbort();
    };
    const uint32_t start = platform.tick;
    script.OutResult.clear();
    Run(std::string("begin ") + call + "; OutRes := 'after' end.");
    EXPECT_EQ(script.OutResult, "");
    EXPECT_LT(static_cast<uint32_t>(platform.tick - start), 3000u);
  }
}

class BufferTest : public ScriptHostTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  ScopedTempDir dir{"ytk_buf"};
};

TEST_F(BufferTest, GetAndSearchOnTheSixByteBuffer) {
  const std::string file = Write("mz.bin", std::string("\x4D\x5A\x90\x00\x03\x00", 6));
  EXPECT_EQ(Out("if LoadFileToBuffer('" + file + "') then OutRes := IntToStr(GetBufferSize)"), "6");
  // The buffer outlives the run: every case below reads the same six bytes.
  const struct {
    const char* expr;
    const char* want;
  } cases[] = {
      {"GetBufferWord(0)", "23117"},  // 0x5A4D
      {"GetBufferDWord(2)", "196752"},  // 0x30090
      {"GetBufferDWord(3)", "0"},  // fewer than four bytes left
      {"GetBufferByte(-1)", "3"},  // the byte before the last
      {"GetBufferByte(-10)", "77"},
      {"GetBufferByte(6)", "0"},
      {"Length(GetBufferStr(4, 0))", "2"},
      {"Length(GetBufferStr(6, 0))", "0"},
      {"Length(GetBufferStr(1, 100))", "5"},
      {"Length(GetBufferStr(0, -1))", "0"},
      {"SearchSign('4D 5A', 0, 0)", "0"},
      {"SearchSign('90 00', 0, 0)", "2"},
      {"SearchSign('03 00', 0, 0)", "-1"},  // a match may not end at the last byte
      {"SearchSign('? 5A', 0, 0)", "0"},
      {"SearchSign('*90 00', 0, 0)", "0"},
      {"SearchSign('~40,F0 5A', 0, 0)", "0"},
      {"SearchSign('!4D 90', 0, 0)", "1"},
      {"SearchSign('4D ~5A', 0, 0)", "-1"},
      {"SearchSign('4D 5A', 1, 0)", "-1"},
      {"SearchSign('4D5A 90', 0, 0)", "1"},  // the low byte of a long token
      {"SearchSign('?2 00', 0, 0)", "1"},  // from 1: 5A 90 skipped, 00 at 3
      {"SearchSign('', 0, 0)", "-1"},
      {"SearchSign('90', -4, 0)", "2"},  // 6 - 1 - 4 = 1
      {"SearchSign('03', 0, 3)", "-1"},  // the window ends before position 4
  };
  for (const auto& c : cases) EXPECT_EQ(Out(std::string("OutRes := IntToStr(") + c.expr + ")"), c.want) << c.expr;
  EXPECT_EQ(Out("try SearchSign('XY', 0, 0) except OutRes := 'caught' end"), "caught");
  EXPECT_EQ(Out("if FreeBuffer then OutRes := IntToStr(GetBufferSize) + IntToStr(SearchSign('4D', 0, 0))"), "0-1");
}

TEST_F(BufferTest, PartialLoadsCountFromTheEnd) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
  const std::string file = Write("hundred.bin", bytes);
  const struct {
    const char* args;
    const char* want;  // loaded, size, first byte
  } cases[] = {
      {"90, 50", "1 10 90"},  {"-10, 0", "1 10 90"}, {"200, 0", "1 0 0"},
      {"0, 0", "1 100 0"},    {"-500, 5", "1 5 0"},  {"10, 5", "1 5 10"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Out("if LoadFileToBufferEx('" + file + "', " + c.args +
                  ") then OutRes := '1' else OutRes := '0';\n"
                  "OutRes := OutRes + ' ' + IntToStr(GetBufferSize) + ' ' + IntToStr(GetBufferByte(0))"),
              c.want)
        << c.args;
  }
  EXPECT_EQ(Out("if not LoadFileToBuffer('" + (dir / "missing.bin") +
                "') then OutRes := IntToStr(GetBufferSize)"),
            "0");
}

TEST(SplitParamStrTest, FollowsTheProgramParameterRules) {
  const struct {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"ytk.exe", {"ytk.exe"}},
      {"\"C:\\Program Files\\ytk.exe\"  LANG=RU\t x", {"C:\\Program Files\\ytk.exe", "LANG=RU", "x"}},
      {"a\"b c\"d \"\" e", {"ab cd", "", "e"}},
      {"C:\\dir\\ \"x\\\"y", {"C:\\dir\\", "x\\y"}},  // no backslash escapes
      {"\"unclosed quote", {"unclosed quote"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ytk::SplitParamStr(c.line), c.want) << c.line;
}

TEST_F(ScriptHostTest, ParametersEnvironmentAndCounts) {
  platform.commandLine = "\"C:\\Tools\\ytk.exe\" LANG=RU \"SCAN =C:\\x\" \"X= y\" NOVALUE";
  platform.env["YTKVAR"] = "value";
  EXPECT_EQ(Out("OutRes := IntToStr(GetParamCount) + '|' + GetParamStr(0) + '|' + GetParamStr(2) + '|' +"
                " GetParamStr(5) + '|' + GetParamStr(-1)"),
            "4|C:\\Tools\\ytk.exe|SCAN =C:\\x||");
  EXPECT_EQ(Out("OutRes := GetParamByName('lang') + '|' + GetParamByName(' scan ') + '|' + GetParamByName('x') +"
                " '|' + GetParamByName('') + '|' + GetParamByName('NOVALUE')"),
            "RU|C:\\x| y||");
  EXPECT_EQ(Out("OutRes := GetEnvironmentVariable('YTKVAR') + '|' + GetEnvironmentVariable('NOPE')"), "value|");
  EXPECT_EQ(Out("OutRes := GetTempDirectoryPath"), "C:\\Temp\\");
  EXPECT_EQ(Out("OutRes := GetWindowsDirectoryPath"), "C:\\WINDOWS\\");
  platform.windows.clear();
  EXPECT_EQ(Out("OutRes := GetWindowsDirectoryPath"), "");
  EXPECT_EQ(Out("if IsWow64 then OutRes := 'x64'"), "x64");
  // The system's three start modes, safe mode with networking included.
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    platform.bootMode = mode;
    EXPECT_EQ(Out("OutRes := IntToStr(GetSystemBootMode)"), std::to_string(mode));
  }
  platform.bootMode = 0;

  // Counts: no answer and a Null answer read as 0.
  EXPECT_EQ(Out("OutRes := IntToStr(GetSuspCount) + IntToStr(GetDetectedCount)"), "00");
  answers["MAIN-VIRCOUNT"] = int64_t{3};
  answers["MAIN-PODVIRCOUNT"] = std::string("5");
  answers["SCANPATH"] = std::string("C:\\;D:\\");
  commands.clear();
  EXPECT_EQ(Out("OutRes := IntToStr(GetSuspCount) + IntToStr(GetDetectedCount) + GetScanPath"), "53C:\\;D:\\");
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0].kind, 0);
  EXPECT_EQ(commands[0].command, "MAIN-PODVIRCOUNT");
  ytk::TYtkUserScript bare;
  EXPECT_TRUE(bare.ExecuteScriptText("", "begin OutRes := IntToStr(GetSuspCount) + GetScanPath end.", false, ""));
  EXPECT_EQ(bare.OutResult, "0");
}

TEST_F(ScriptHostTest, ProcessListAndTerminateByName) {
  platform.processes = {{100, "c:\\tools\\ytk.exe"},
                        {200, "c:\\notes\\notepad.exe"},
                        {300, "c:\\notes\\anotherapp.exe"},
                        {400, "c:\\windows\\explorer.exe"}};
  platform.native = {{200, "notepad.exe"}, {500, "c:\\hidden\\noteworthy.exe"}};
  // Nothing before the first refresh of a run; indexes outside the list answer empty and 0.
  EXPECT_EQ(Out("OutRes := IntToStr(GetProcessCount)"), "0");
  EXPECT_EQ(Out("RefreshProcessList; OutRes := IntToStr(GetProcessCount) + '|' + GetProcessName(1) + '|' +"
                " IntToStr(GetProcessPID(1)) + '|' + GetProcessName(-1) + '|' + GetProcessName(4) + '|' +"
                " IntToStr(GetProcessPID(4))"),
            "4|c:\\notes\\notepad.exe|200|||0");
  EXPECT_EQ(Out("OutRes := IntToStr(GetProcessCount)"), "0");  // emptied at the start of a run

  // A blank text ends nothing; a text no process has is true without a line.
  EXPECT_EQ(Out("if TerminateProcessByName('  ') and TerminateProcessByName('nosuch') then OutRes := 'ok'"), "ok");
  EXPECT_TRUE(platform.killed.empty());
  EXPECT_TRUE(log.empty());

  // "NOTE" ends both processes in the notes folder and the one only the system's list shows,
  // each once; the program itself ("ytk") is never ended.
  EXPECT_EQ(Out("if TerminateProcessByName(' NOTE ') then OutRes := 'ok'"), "ok");
  EXPECT_EQ(platform.killed, (std::vector<uint32_t>{200, 300, 500}));
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK0878 (200 notepad.exe)"), 1);
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK0878 (500 noteworthy.exe)"), 1);
  platform.killed.clear();
  EXPECT_EQ(Out("if not TerminateProcessByName('ytk') then OutRes := 'x' else OutRes := 'kept'"), "kept");
  EXPECT_TRUE(platform.killed.empty());

  log.clear();
  platform.unkillable = {400};
  EXPECT_EQ(Out("if not TerminateProcessByName('explorer') then OutRes := 'failed'"), "failed");
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK0668400 explorer.exe"), 1);
  EXPECT_EQ(Out("if KillProcess(400) then OutRes := 'x' else OutRes := 'no-op'"), "no-op");
  EXPECT_EQ(LinesWith(log, "$YTK0630 [2, KILLPROCESS]"), 1);
}

// A full path names one image: the process of exactly that file ends (in any letter case, in the
// kernel's form too), never a neighbour whose path begins with it or a folder's every process.
TEST_F(ScriptHostTest, TerminateProcessByNameWithAFullPathEndsOnlyThatImage) {
  platform.processes = {{100, "c:\\tools\\ytk.exe"},
                        {200, "c:\\<U+014D>\\evil.exe"},
                        {210, "c:\\<U+014D>\\evil.exe "},
                        {220, "c:\\<U+014D>\\other.exe"},
                        {230, "c:\\o\\evil.exe"},
                        {240, "c:\\<U+014D>\\evil.exe.bak"}};
  platform.native = {{250, "\\??\\C:\\<U+014D>\\EVIL.EXE"}};
  struct Row {
    const char* name;
    const char* call;
    std::vector<uint32_t> ended;
  } rows[] = {
      {"the image itself", "'C:\\<U+014D>\\Evil.exe'", {200, 250}},
      {"its trailing blank is part of the name", "'  c:\\<U+014D>\\evil.exe '", {210}},
      {"a folder names no image", "'c:\\<U+014D>\\'", {}},
      {"a drive names no image", "'C:\\'", {}},
      {"the best-fit twin is another file", "'c:\\o\\evil.exe'", {230}},
      {"a lossy '?' names nothing", "'c:\\?\\evil.exe'", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    platform.killed.clear();
    EXPECT_EQ(Out("if TerminateProcessByName(" + std::string(r.call) + ") then OutRes := 'ok'"), "ok");
    EXPECT_EQ(platform.killed, r.ended);
  }
}

// A report row's line names its process whole: of two processes of one image only the row's
// ends, and an id that now names another process (another start, another image) ends nothing.
TEST_F(ScriptHostTest, TerminateProcessWithImageAndStartEndsOnlyTheProcessFound) {
  const std::string image = "c:\\t2\\app\\svchost.exe";
  const std::string first = "2026-12-17 22:08:27.1234567", second = "2026-12-17 22:08:29.0000001";
  struct Row {
    const char* name;
    std::map<uint32_t, ytk::TProcessNow> running;
    const char* call;
    const char* result;
    std::vector<uint32_t> ended;
    const char* line;
  } rows[] = {
      {"two of one image: the row's own",
       {{876, {image, first}}, {844, {image, second}}},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "ended",
       {876},
       "[TerminateProcess]: $YTK0878 (876 svchost.exe)"},
      {"the kernel's form and another letter case are the same image",
       {{876, {"\\??\\C:\\T2\\App\\svchost.exe", first}}},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "ended",
       {876},
       "[TerminateProcess]: $YTK0878 (876 svchost.exe)"},
      {"the id reused by a later start",
       {{876, {image, second}}},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "kept",
       {},
       "[TerminateProcess]: $YTK7920 876 (c:\\t2\\app\\svchost.exe, 2026-12-17 22:08:27.1234567)"},
      {"the id reused by another image",
       {{876, {"c:\\windows\\system32\\lsass.exe", first}}},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "kept",
       {},
       "[TerminateProcess]: $YTK7920 876 (c:\\t2\\app\\svchost.exe, 2026-12-17 22:08:27.1234567)"},
      {"the process is gone",
       {},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "kept",
       {},
       "[TerminateProcess]: $YTK7920 876 (c:\\t2\\app\\svchost.exe, 2026-12-17 22:08:27.1234567)"},
      {"a neighbour's name is not the image",
       {{876, {"c:\\t2\\app\\svchost.exe.bak", first}}},
       "TerminateProcess(876, 'c:\\t2\\app\\svchost.exe', '2026-12-17 22:08:27.1234567')",
       "kept",
       {},
       "[TerminateProcess]: $YTK7920 876 (c:\\t2\\app\\svchost.exe, 2026-12-17 22:08:27.1234567)"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    platform.running = r.running;
    platform.killed.clear();
    log.clear();
    EXPECT_EQ(Out("if " + std::string(r.call) + " then OutRes := 'ended' else OutRes := 'kept'"), r.result);
    EXPECT_EQ(platform.killed, r.ended);
    EXPECT_EQ(LinesWith(log, r.line), 1);
    EXPECT_EQ(log.size(), 1u);
  }
  // The id alone, as a technician types it, still ends whatever has it.
  platform.killed.clear();
  EXPECT_EQ(Out("if TerminateProcess(844) then OutRes := 'ended'"), "ended");
  EXPECT_EQ(platform.killed, std::vector<uint32_t>{844});
}

// By name the system's own critical processes are spared (their PID still ends them), a copy of
// one outside the Windows folder is not, and the call says how many it ended.
TEST_F(ScriptHostTest, TerminateProcessByNameSparesTheSystemsCriticalProcesses) {
  platform.processes = {{600, "c:\\windows\\system32\\svchost.exe"},
                        {610, "c:\\t2\\app\\svchost.exe"},
                        {630, "c:\\windows\\system32\\lsass.exe"},
                        {640, "c:\\t2\\app\\svchostx.exe"}};
  platform.native = {{620, "svchost.exe"}, {600, "\\??\\C:\\WINDOWS\\system32\\svchost.exe"}};
  EXPECT_EQ(Out("if TerminateProcessByName('svchost') then OutRes := 'ok'"), "ok");
  EXPECT_EQ(platform.killed, (std::vector<uint32_t>{610, 640}));
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK7921 600 svchost.exe"), 1);
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK7921 620 svchost.exe"), 1);
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK7922 2"), 1);
  EXPECT_EQ(LinesWith(log, "lsass"), 0);
  platform.killed.clear();
  EXPECT_EQ(Out("if TerminateProcessByName('C:\\Windows\\System32\\lsass.exe') then OutRes := 'ok'"), "ok");
  EXPECT_TRUE(platform.killed.empty());
  EXPECT_EQ(LinesWith(log, "[TerminateProcess]: $YTK7922 0"), 1);
  EXPECT_EQ(Out("if TerminateProcess(630) then OutRes := 'ended'"), "ended");
  EXPECT_EQ(platform.killed, std::vector<uint32_t>{630});
}

TEST_F(ScriptHostTest, BootCleanerListsAndWhatOutlivesARun) {
  onCommand = [this](const std::string& cmd) {
    if (cmd == "MAIN-START") script.QuarantinedFiles = {"c:\\q\\one.exe"};
  };
  EXPECT_EQ(Out("RunScan; BC_DeleteFile('c:\\bad\\x.exe'); BC_DeleteFile('C:\\BAD\\X.EXE');"
                " BC_ImportQuarantineList; BC_ImportQuarantineList; BC_CopyFile('c:\\a.dll', 'c:\\b.dll');"
                " BC_DisableSvc('evil'); BC_DeleteSvcReg('evilkey'); BC_DeleteSvc('evil'); BC_DeleteReg('  HKLM\\x  ');"
                " if BC_LogFile('c:\\bc.log') then OutRes := 'ok'"),
            "ok");
  EXPECT_EQ(script.BcDeleteFiles.size(), 1u);
  EXPECT_EQ(script.BcQuarantineFiles.size(), 2u);
  ASSERT_EQ(script.BcCopyPairs.size(), 1u);
  EXPECT_NE(script.BcCopyPairs[0].find("||"), std::string::npos);
  // The path as written: a key "x  " is not the key "x".
  EXPECT_EQ(script.BcDeleteRegKeys, std::vector<std::string>{"  HKLM\\x  "});
  // A later run keeps the copy, disable and service-key jobs and the log file, and drops the rest.
  onCommand = nullptr;
  EXPECT_EQ(Out("OutRes := 'next'"), "next");
  EXPECT_TRUE(script.BcDeleteFiles.empty());
  EXPECT_TRUE(script.BcQuarantineFiles.empty());
  EXPECT_TRUE(script.BcDeleteServices.empty());
  EXPECT_TRUE(script.BcDeleteRegKeys.empty());
  EXPECT_EQ(script.BcCopyPairs.size(), 1u);
  EXPECT_EQ(script.BcDisableServices, std::vector<std::string>{"evil"});
  EXPECT_EQ(script.BcDeleteServiceKeys, std::vector<std::string>{"evilkey"});
  EXPECT_EQ(script.BcLogFile, "c:\\bc.log");
  // Without the cleaner nothing is scheduled and the script is told so.
  EXPECT_EQ(Out("if not BC_Activate then OutRes := 'unavailable'"), "unavailable");
  EXPECT_EQ(LinesWith(log, "boot-time cleaner is not available"), 1);
  EXPECT_EQ(Out("if BC_Clear then OutRes := 'cleared'"), "cleared");
  EXPECT_TRUE(script.BcCopyPairs.empty() && script.BcDisableServices.empty() && script.BcLogFile.empty());
}

// The cleaner's three steps, recorded; nothing is written or loaded.
class RecordingCleaner : public ytk::TYTKDriverBC {
 public:
  bool Setup(const ytk::TBCJobLists& l) override {
    calls.push_back("Setup");
    lists = l;
    return setupOk;
  }
  bool Load() override {
    calls.push_back("Load");
    return true;
  }
  bool Unload() override {
    calls.push_back("Unload");
    return true;
  }
  std::vector<std::string> calls;
  ytk::TBCJobLists lists;
  bool setupOk = true;
};

TEST_F(ScriptHostTest, BootCleanerGetsTheListsAndEveryJobIsLogged) {
  RecordingCleaner cleaner;
  ytk::Ctx().DriverBC = &cleaner;
  EXPECT_EQ(Out("BC_DisableSvc('evil'); BC_LogFile('c:\\bc.log'); OutRes := 'first'"), "first");
  // The second run's activation also carries the first run's lasting jobs, and names them.
  EXPECT_EQ(Out("BC_DeleteFile('c:\\bad\\x.exe'); BC_CopyFile('c:\\a.dll', 'c:\\b.dll');"
                " if BC_Activate then OutRes := 'set'"),
            "set");
  EXPECT_EQ(cleaner.calls, (std::vector<std::string>{"Unload", "Setup"}));
  EXPECT_EQ(cleaner.lists.DeleteFiles, std::vector<std::string>{"c:\\bad\\x.exe"});
  EXPECT_EQ(cleaner.lists.DisableServices, std::vector<std::string>{"evil"});
  EXPECT_EQ(cleaner.lists.CopyPairs, std::vector<std::string>{"c:\\a.dll||c:\\b.dll"});
  EXPECT_EQ(cleaner.lists.LogFile, "c:\\bc.log");
  for (const char* line : {"[BC_ACTIVATE]: DelFile c:\\bad\\x.exe", "[BC_ACTIVATE]: DisableSvc evil",
                           "[BC_ACTIVATE]: CpFile c:\\a.dll||c:\\b.dll", "[BC_ACTIVATE]: LogFile c:\\bc.log"})
    EXPECT_EQ(LinesWith(log, line), 1) << line;

  const struct {
    const char* call;
    bool setupOk, want;
    std::vector<std::string> calls;
  } cases[] = {
      {"BC_Execute", true, true, {"Unload", "Setup", "Load", "Unload"}},
      {"BC_Execute", false, false, {"Unload", "Setup", "Unload"}},  // nothing ran, so nothing is reported done
      {"BC_Activate", false, false, {"Unload", "Setup"}},
      {"BC_DeActivate", true, true, {"Unload"}},
  };
  for (const auto& c : cases) {
    cleaner.calls.clear();
    cleaner.setupOk = c.setupOk;
    EXPECT_EQ(Out(std::string("if ") + c.call + " then OutRes := 'y' else OutRes := 'n'"), c.want ? "y" : "n") << c.call;
    EXPECT_EQ(cleaner.calls, c.calls) << c.call;
  }
  ytk::Ctx().DriverBC = nullptr;
}

TEST_F(ScriptHostTest, GlobalProgress) {
  ytk::TqProgress& p = *ytk::ThreadCtx().Progress;
  p.Max = 10;
  p.Position = 4;
  EXPECT_EQ(Out("GlobalProgressAddMax(-5); OutRes := 'x'"), "x");
  EXPECT_EQ(p.Max, 10);
  EXPECT_EQ(Out("GlobalProgressAddMax(5); GlobalProgressStep; GlobalProgressStep(20); OutRes := 'x'"), "x");
  EXPECT_EQ(p.Position, 25);
  EXPECT_EQ(p.Max, 25);
}

TEST_F(ScriptHostTest, NestedScriptRunsOnItsOwnObjectWithTheHandlers) {
  const ScopedTempDir dir("ytk_nested");
  const std::string file = dir / "inner.pas";
  std::ofstream(file) << "begin LockInterface; OutRes := 'inner' end.";
  EXPECT_EQ(Out("if ExecuteScript('" + file + "') then OutRes := 'ran'; if not ExecuteScript('" +
                (dir / "none.pas") + "') then OutRes := OutRes + ',missing'"),
            "ran,missing");
  EXPECT_EQ(CommandNames(), (std::vector<std::string>{"MAIN-LOCKINTERFACE", "MAIN-ENABLE", "MAIN-ENABLE"}));
  // A nested script that fails at run time answers false to its caller, which goes on.
  std::ofstream(file, std::ios::trunc) << "begin OutRes := 'inner'; raise Exception.Create('inner failed') end.";
  EXPECT_EQ(Out("if ExecuteScript('" + file + "') then OutRes := 'taken for done' else OutRes := 'failed'"), "failed");
  EXPECT_EQ(LinesWith(log, "inner failed"), 1);
}

}  // namespace
}  // namespace ytktest
