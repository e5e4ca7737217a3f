// The engine's batch runs and repair wizard over real scripts: the script host's objects made
// through the engine's hook, with the whole library.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../engine/ScriptRunFixtures.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qFileScanner.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

class DatabaseScriptRun : public ScriptRuns {
 protected:
  DatabaseScriptRun() {
    InitUserScript();  // replaces the fixture's played host with the real one
    main = MainUserScript();
    main->SetCommandHandler(Recorder(&mainCommands));
    main->SetSetupHandler([this](const std::string& t) { setupTexts.push_back(t); });
  }
  ~DatabaseScriptRun() override {
    main->SetCommandHandler(nullptr);
    main->SetSetupHandler(nullptr);
  }
  static THostCommandHandler Recorder(std::vector<std::string>* into) {
    return [into](void*, int32_t, const std::string& cmd, const std::string& param, THostValue&) {
      into->push_back(param.empty() ? cmd : cmd + " " + param);
      return true;
    };
  }
  // OutRes of a run of the main object that has to succeed.
  std::string MainOut(const std::string& body) {
    EXPECT_TRUE(main->ExecuteScriptText("", "begin\n" + body + "\nend.", false, "")) << main->LastErrorMessage;
    return main->OutResult;
  }
  int LogsWith(const std::string& part) const {
    int n = 0;
    for (const auto& l : logs) n += l.first.find(part) != std::string::npos;
    return n;
  }
  TYtkUserScript* main = nullptr;
  std::vector<std::string> mainCommands, batchCommands, setupTexts;
};

TEST_F(DatabaseScriptRun, SystemCheckRunsEveryScriptAndALoopingOneIsEndedByTheStepLimit) {
  InstallSysChk("syscheck.ytk",
                {{"first", "begin AddToLog('ran ' + AScriptName); SetStatusBarText('s1') end."},
                 {"broken", "begin NoSuchRoutine end."},
                 {"loops", "var i : integer; begin i := 0; while true do i := i + 1 end."},
                 {"last", "begin AddToLog('ran ' + AScriptName + ' ' + IntToHEX(255, 4)) end."}});
  // The same objects with a lower limit, so the loop ends soon.
  auto made = ScriptRunHooks.NewUserScript;
  ScriptRunHooks.NewUserScript = [made] {
    std::unique_ptr<TYtkUserScriptIntf> s = made();
    dynamic_cast<TYtkUserScript&>(*s).MaxSteps = 20000;
    return s;
  };
  ExecuteSysChkEV(Recorder(&batchCommands));
  EXPECT_EQ(LogsWith("ran first"), 1);
  EXPECT_EQ(LogsWith("$YTK0664 1 \"broken\""), 1);
  EXPECT_EQ(LogsWith("$YTK0681: Step limit reached"), 1);
  EXPECT_EQ(LogsWith("ran last 00FF"), 1);  // the loop did not end the batch
  EXPECT_EQ(LogsWith("$YTK3719"), 0);
  // The script's own host commands and the end of each run reach the batch's handler, not the
  // main object's.
  EXPECT_NE(std::find(batchCommands.begin(), batchCommands.end(), "MAIN-STATUSBAR s1"), batchCommands.end());
  EXPECT_EQ(std::count(batchCommands.begin(), batchCommands.end(), "MAIN-ENABLE"), 4);
  EXPECT_TRUE(mainCommands.empty());
}

TEST_F(DatabaseScriptRun, ObjectsForTheEngineInheritTheMainHandlersAtCreation) {
  std::unique_ptr<TYtkUserScriptIntf> made = ScriptRunHooks.NewUserScript();
  auto* s = dynamic_cast<TYtkUserScript*>(made.get());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, main);
  EXPECT_EQ(s->MaxSteps, kDatabaseScriptMaxSteps);
  EXPECT_EQ(main->MaxSteps, 0u);  // scripts the user starts are not cut short
  EXPECT_TRUE(s->ExecuteScriptText("", "begin RunScan; SetupYTK('a=1') end.", false, ""));
  EXPECT_EQ(mainCommands, (std::vector<std::string>{"MAIN-START", "MAIN-ENABLE"}));
  EXPECT_EQ(setupTexts, std::vector<std::string>{"a=1"});
}

TEST_F(DatabaseScriptRun, WizardChecksAndRepairsThroughTheScriptFunctions) {
  InstallWizard({{1, "clean", "function Check : integer; begin Result := 0 end;\n"
                              "function Fix : integer; begin AddToLog('must not fix') end;"},
                 {2, "found", "function Check : integer; begin AddToLog('checking ' + AFileName); Result := 3 end;\n"
                              "function Fix : integer; begin AddToLog('fixing ' + AFileName); SetupYTK('k=v');"
                              " Result := 1 end;"}});
  EXPECT_EQ(ExecuteWizard("tsw", 2, 3, Recorder(&batchCommands), [this](const std::string& t) { setupTexts.push_back(t); },
                          false, -1),
            1);
  EXPECT_EQ(LogsWith("checking CHECK"), 1);
  EXPECT_EQ(LogsWith("fixing FIX"), 1);
  EXPECT_EQ(LogsWith("must not fix"), 0);
  EXPECT_EQ(setupTexts, std::vector<std::string>{"k=v"});
  EXPECT_EQ(Items(), (std::vector<std::string>{" <WIZARD-TSW>", "  <ITEM ID=\"2\" Level=\"3\" Fixed=\"1\" />",
                                               " </WIZARD-TSW>"}));
}

TEST_F(DatabaseScriptRun, StandardAndRepairScriptsRunNestedWithTheMainCommandHandler) {
  InstallSysChk("scripts.ytk", {{"one", "begin LockInterface; AddToLog('std one') end."}, {"two", "begin NoSuch end."}});
  EXPECT_EQ(MainOut("if ExecuteStdScr(0) then OutRes := 'a';\n"
                    "if ExecuteStdScr(1) then OutRes := OutRes + 'b';\n"
                    "if not ExecuteStdScr(2) then OutRes := OutRes + 'c';\n"
                    "if ExecuteStdScr(3) then OutRes := OutRes + 'd';\n"  // out of range: the load's answer
                    "if not ExecuteRepair(0) and not ExecuteRepair(1) then OutRes := OutRes + 'e';"),
            "abcde");
  EXPECT_EQ(LogsWith("std one"), 1);
  // The nested run's end enables the window its LockInterface locked, through the same handler.
  EXPECT_EQ(mainCommands, (std::vector<std::string>{"MAIN-LOCKINTERFACE", "MAIN-ENABLE", "MAIN-ENABLE", "MAIN-ENABLE"}));
  // A nested object logs even when its caller's log is off.
  main->SetLogEnabled(false);
  MainOut("ExecuteStdScr(1)");
  main->SetLogEnabled(true);
  EXPECT_EQ(LogsWith("std one"), 2);

  InstallSysChk("repair.ytk", {{"r1", "begin OutRes := 'nested'; SetupYTK('not inherited') end."}});
  EXPECT_EQ(MainOut("OutRes := 'outer'; if ExecuteRepair(1) and not ExecuteStdScr(0) then OutRes := OutRes + '+'"),
            "outer+");
  EXPECT_TRUE(setupTexts.empty());
}

TEST_F(DatabaseScriptRun, ANestedBaseScriptThatFailsAtRunTimeAnswersFalse) {
  const std::string fails = "begin AddToLog('started'); StrToInt('no number'); AddToLog('not reached') end.";
  Install({{"scripts.ytk", SysChkBaseFile({{"fails", fails}})}, {"repair.ytk", SysChkBaseFile({{"fails", fails}})}});
  EXPECT_EQ(MainOut("if not ExecuteStdScr(1) then OutRes := 'std';\n"
                    "if not ExecuteRepair(1) then OutRes := OutRes + ',repair';"),
            "std,repair");
  EXPECT_EQ(LogsWith("started"), 2);
  EXPECT_EQ(LogsWith("not reached"), 0);
}

// The vulnerability run adds its cure lines to those the system check offered before it.
TEST_F(DatabaseScriptRun, VulnerabilityRunFromAScriptTellsTheHostNothingAndKeepsTheMenu) {
  InstallSysChk("sysipu.ytk", {{"ipu", "begin AddSyscheckMenu('fix it', 'DelBHO(''x'');', 1); SetStatusBarText('ipu') end."}});
  Ctx().SysCheckMenu.push_back({"old", "y", 0});
  EXPECT_EQ(MainOut("ExecuteSysChkIPU; OutRes := 'done'"), "done");
  ASSERT_EQ(Ctx().SysCheckMenu.size(), 2u);
  EXPECT_EQ(Ctx().SysCheckMenu[0].Caption, "old");
  EXPECT_EQ(Ctx().SysCheckMenu[1].Caption, "fix it");
  EXPECT_EQ(mainCommands, std::vector<std::string>{"MAIN-ENABLE"});
  Ctx().SysCheckMenu.clear();
}

// The report joins the offered lines into one cure script: a line that would not compile there
// (a plain literal with a name's line break in it) is refused alone, and the rest still compile
// and run together.
TEST_F(DatabaseScriptRun, ACureLineThatDoesNotCompileOnItsOwnIsNotOffered) {
  const std::string offers =
      "const N = 'notepad.exe' + #13#10 + 'x';\n"
      "begin\n"
      "  AddSyscheckMenu('good 1', ' OutRes := OutRes + ''1'';', 0);\n"
      "  AddSyscheckMenu('line break', ' OutRes := OutRes + ''' + N + ''';', 0);\n"
      "  AddSyscheckMenu('unknown routine', ' NoSuchRoutine(''x'');', 0);\n"
      "  AddSyscheckMenu('open comment', ' OutRes := OutRes + ''c''; {', 0);\n"
      "  AddSyscheckMenu('good 2', ' if Length(' + QuotedLiteral(N) + ') = 14 then OutRes := OutRes + ''2'';', 0);\n"
      "end.";
  InstallSysChk("syscheck.ytk", {{"offers", offers}});
  ExecuteSysChkEV(nullptr);
  std::vector<std::string> captions;
  std::string script = "begin\r\n";
  for (const TScriptCmdDescr& m : Ctx().SysCheckMenu) {
    captions.push_back(m.Caption);
    script += m.Command + "\r\n";
  }
  Ctx().SysCheckMenu.clear();
  EXPECT_EQ(captions, (std::vector<std::string>{"good 1", "good 2"}));
  int refused = 0;
  for (const auto& [text, level] : logs) {
    if (text.rfind("$YTK5301 ", 0) != 0) continue;
    ++refused;
    EXPECT_EQ(level, kLogError) << text;
  }
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(LogsWith("$YTK5301  OutRes := OutRes + 'notepad.exe#13#10x';"), 1);
  EXPECT_TRUE(main->ExecuteScriptText("", script + "end.", false, "")) << main->LastErrorMessage;
  EXPECT_EQ(main->OutResult, "12");
}

TEST_F(DatabaseScriptRun, WizardFromAScriptUsesTheObjectsHandlers) {
  InstallWizard({{7, "w", "function Check : integer; begin Result := 2 end;\n"
                          "function Fix : integer; begin SetupYTK('ExtDelete=Y'); Result := 1 end;"}});
  EXPECT_EQ(MainOut("OutRes := IntToStr(ExecuteWizard('tsw', 2, 2, false)) + ',' +"
                    " IntToStr(ExecuteWizard('tsw', 2, -1, false, 8)) + ',' + IntToStr(ExecuteWizard('tsw', 4, 2, false))"),
            "1,0,-1");
  EXPECT_EQ(setupTexts, std::vector<std::string>{"ExtDelete=Y"});
  EXPECT_NE(std::find(mainCommands.begin(), mainCommands.end(), "MAIN-PROGRESS-MAX 1"), mainCommands.end());
}

TEST_F(DatabaseScriptRun, CheckFileNamesWhatTheSignaturesFind) {
  ytktest::TempDir dir;
  const std::string sample = dir.File("sample.bin"), clean = dir.File("clean.bin");
  std::string bytes(12345, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(ytktest::WriteFileBytes(sample, bytes));
  ASSERT_TRUE(ytktest::WriteFileBytes(clean, std::string(12345, 'c')));
  TFileScanner scanner;
  ASSERT_TRUE(scanner.ScanFile(sample));
  TVirusDescr record;
  std::string error;
  ASSERT_TRUE(MakeSignature(scanner.FileInfo, "Test.Sample", &record, &error)) << error;
  Install({{"main001.ytk", ytktest::SigBase({record})}});
  TAntivirus av(dir.Path());
  ASSERT_TRUE(av.LoadBases());
  Ctx().Antivirus = &av;
  EXPECT_EQ(MainOut("OutRes := IntToStr(CheckFile('" + sample + "')) + ':' + GetLastCheckTxt + ',' +"
                    " IntToStr(CheckFile('" + clean + "')) + ':' + GetLastCheckTxt + ',' +"
                    " IntToStr(CheckFile('" + sample + "')) + ':' + GetLastCheckTxt + ',' +"
                    " IntToStr(CheckFile('" + dir.File("missing.bin") + "')) + ':' + GetLastCheckTxt"),
            "1:Test.Sample,0:,1:Test.Sample,-1:");
  // A file the known-files check vouches for (here by its code signature) is 3, detection or not.
  TFileSignCheck known(dir.Path());
  known.SetCheckFlags(kCheckCodeSignature);
  known.SignatureCheck = [&](const std::string& f, void*) { return f == sample; };
  Ctx().FileSignCheck = &known;
  EXPECT_EQ(MainOut("OutRes := IntToStr(CheckFile('" + sample + "')) + ':' + GetLastCheckTxt + ',' +"
                    " IntToStr(CheckFile('" + clean + "'))"),
            "3:,0");
  Ctx().FileSignCheck = nullptr;
  Ctx().Antivirus = nullptr;
  EXPECT_EQ(MainOut("OutRes := IntToStr(CheckFile('" + sample + "'))"), "-1");  // nothing to match with
}

}  // namespace
}  // namespace ytk
