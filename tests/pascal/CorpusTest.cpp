// The scripts the system itself runs (wizard main blocks, cure-script lines, recommended
// actions, rules), compiled and run against a recording fake host with the whole library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PascalTestUtil.h"
#include "pascal/StdLib.h"

namespace {

using namespace ytk::pas;

// The registrations of a script run, in their order, every function answered by a recorder.
class FakeHost {
 public:
  // The file name becomes the constant AFileName, which the wizard main blocks compare with 'FIX'
  // and 'SUPERFIX'; every other text makes them check. Handlers made here capture this object, so
  // a host must stay where it was built for as long as its interpreter runs.
  explicit FakeHost(const std::string& fileName = "") {
    in.AddConst("AScriptName", "string", Value(""));
    // Has to come before the library loop, because a declaration that names dword is refused while
    // the type is unknown.
    in.AddType("DWord", "Variant");
    in.AddConst("AFileName", "string", Value(fileName));
    in.AddConst("KEY_WOW64_32KEY", "integer", Value(512));
    in.AddConst("KEY_WOW64_64KEY", "integer", Value(256));
    // A variable and not a constant, since the scripts assign their answer to it.
    in.AddVariable("OutRes", "string", Value(""));
    ClassInfo* fs = in.AddClass("TFileSearch", "TComponent");
    for (const std::string& d : ytktest::LibraryDeclarations()) {
      // The leading blank makes the name start a word. These three belong to TFileSearch and go to
      // the class; all other declarations become global functions.
      bool method = d.find(" FindFirst") != std::string::npos || d.find(" FindNext") != std::string::npos ||
                    d.find(" FindClose") != std::string::npos;
      bool ok = method ? in.AddMethod(fs, d, Recorder()) : in.AddFunction(d, Recorder());
      EXPECT_TRUE(ok) << d << ": " << in.LastRegisterError();
      // Counts the declarations offered, accepted or not; a refused one is reported by the
      // expectation above with its reason.
      ++registered;
    }
    // Both properties have only a getter and bypass the recorder, so reading them leaves no entry
    // in calls.
    in.AddProperty(fs, "Found", "boolean", [](HostCall& c) { c.result = false; });
    in.AddProperty(fs, "FileName", "string", [](HostCall& c) { c.result = Value(""); });
  }

  // Turns a call into one line of text: SetServiceStart('svc', 4) becomes SETSERVICESTART(svc,4).
  // Defaults are already filled in when the handler runs, so DeleteFile('c:\bad.exe') is recorded
  // with a second argument 32.
  HostHandler Recorder() {
    return [this](HostCall& c) {
      std::string s = c.name + "(";
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i) s += ",";
        const Value& a = c.args[i];
        // Objects have no text worth comparing, so only nil or not nil is kept. A set is written
        // as its bit mask: [mbYes, mbNo, mbHelp] sets bits 0, 1 and 8, and 1 + 2 + 256 gives
        // mask259.
        if (a.IsObject()) s += a.IsNil() ? "nil" : "obj";
        else if (a.Kind() == VKind::Set) s += "mask" + std::to_string(a.SetMask());
        else s += a.AsString();
      }
      calls.push_back(s + ")");
      // Fills the script's own list, so that a script can read L[0] after the call. The result is
      // true only if the third argument really was a string list.
      if (c.name == "REGKEYENUMKEY") {
        if (StringListData* l = StringListOf(c.args[2])) l->Add("Run");
        c.result = StringListOf(c.args[2]) != nullptr;
      }
      // Functions not named here leave the result unset, which a script reads as false for a
      // boolean. That is why FindFirst ends the file search at once and LoadFileToBuffer keeps
      // GetBufferByte from being called.
      if (c.name == "MESSAGEDLG") c.result = Value(6);  // mrYes
      // Lies above the 4.4 that the version check script asks for, so its inner branch is entered.
      if (c.name == "GETYTKVERSION") c.result = Value(4.43);
    };
  }

  // The interpreter already holds all registrations. The calls list is not emptied between runs,
  // so the tests build a new host for each script.
  ytktest::ScriptRun Run(const std::string& text) { return ytktest::RunScriptRegistered(text, &in); }

  Interpreter in;
  std::vector<std::string> calls;
  int registered = 0;
};

// The four functions return 2, 0, 3 and 1, all different, so OutRes alone tells which one ran.
// There is no main block; the tests append one.
const char* const kBaseScript =
    "function Check: integer;\r\nbegin\r\n  Result := 2;\r\nend;\r\n"
    "function Fix: integer;\r\nbegin\r\n  Result := 0;\r\nend;\r\n"
    "function Check64: integer;\r\nbegin\r\n  Result := 3;\r\nend;\r\n"
    "function Fix64: integer;\r\nbegin\r\n  Result := 1;\r\nend;";

// Three ways through: FIX runs Fix64, SUPERFIX calls SetupYTK first and then Fix64, everything
// else runs Check64. Needs a base script that declares both functions.
const char* const kMain64 =
    " begin if AFilename = 'FIX' then OutRes := IntToStr(Fix64) else if AFilename = 'SUPERFIX' then begin "
    "SetupYTK('ExtDelete=Y');OutRes := IntToStr(Fix64); end else OutRes := IntToStr(Check64); end.";
const char* const kMain32 =
    " begin if AFilename = 'FIX' then OutRes := IntToStr(Fix) else if AFilename = 'SUPERFIX' then begin "
    "SetupYTK('ExtDelete=Y');OutRes := IntToStr(Fix); end else OutRes := IntToStr(Check); end.";

TEST(PascalCorpus, WizardMainBlocksAfterABaseScript) {
  struct Row {
    const char* mode;
    const char* main;
    const char* outRes;
    bool setup;
  };
  const Row rows[] = {
      {"CHECK", kMain64, "3", false}, {"FIX", kMain64, "1", false}, {"SUPERFIX", kMain64, "1", true},
      {"CHECK", kMain32, "2", false}, {"FIX", kMain32, "0", false}, {"SUPERFIX", kMain32, "0", true},
  };
  // Each row needs its own host because AFileName is fixed at construction and the recorded calls
  // pile up.
  for (const Row& r : rows) {
    // Compares pointers, not texts, which works because the rows hold the very pointers kMain64
    // and kMain32.
    SCOPED_TRACE(std::string(r.mode) + (r.main == kMain64 ? " 64" : " 32"));
    FakeHost host(r.mode);
    EXPECT_EQ(host.registered, 235);
    // The base script goes first, as its functions must be declared before the main block uses
    // them.
    ytktest::ScriptRun run = host.Run(std::string(kBaseScript) + "\r\n" + r.main);
    ASSERT_TRUE(run.compiled) << run.compileMessage << " " << run.compilePos;
    EXPECT_TRUE(run.run.ok) << run.run.message;
    EXPECT_EQ(run.outRes, r.outRes);
    // SetupYTK is the only library function these blocks call; IntToStr is not among the recorded
    // ones.
    EXPECT_EQ(host.calls, r.setup ? std::vector<std::string>{"SETUPYTK(ExtDelete=Y)"} : std::vector<std::string>{});
  }
}

TEST(PascalCorpus, BaseScriptWithoutThe64BitFunctionsDoesNotCompile) {
  FakeHost host("CHECK");
  // Kept on a single row so that the main block appended after the line break begins on row 2.
  std::string base = "function Check: integer; begin Result := 0; end; function Fix: integer; begin Result := 0; end;";
  ytktest::ScriptRun run = host.Run(base + "\r\n" + kMain64);
  EXPECT_FALSE(run.compiled);
  EXPECT_NE(run.compileMessage.find("Fix64"), std::string::npos) << run.compileMessage;
  // Columns count from 1 and find() from 0, hence the + 1. The first Fix64 stands at offset 52 of
  // the main block, which gives 2:53.
  EXPECT_EQ(run.compilePos, "2:" + std::to_string(std::string(kMain64).find("Fix64") + 1));
}

TEST(PascalCorpus, CureScriptsRecommendedActionsAndTheRestartScript) {
  struct Row {
    const char* name;
    const char* script;
    std::vector<std::string> calls;
  };
  // The expected calls hold the defaults too: AddToLog('yes') is recorded with 1, ExecuteWizard
  // with a fifth argument -1. In the message box row the fake answer 6 equals mrYes, so the log
  // line follows the dialog.
  const Row rows[] = {
      {"restart", "begin rebootwindows(true); end.", {"REBOOTWINDOWS(True)"}},
      {"cure-script lines",
       "begin\n DelBHO('{00000000-1111-2222-3333-444444444444}');\n DelCLSID('{AAAAAAAA-1111-2222-3333-444444444444}');\n"
       " RegKeyDel('HKLM','SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\{X}');\n StopService('svc');\n"
       " DeleteService('svc');\n SetServiceStart('svc', 4);\n QuarantineFile('c:\\bad.exe','');\n"
       " TerminateProcessByName('c:\\bad.exe');\n DeleteFile('c:\\bad.exe');\n DeleteFile('c:\\bad.exe','64');\n"
       " RegKeyParamDel('HKCU','Software\\Run','bad');\n BC_DeleteSvc('svc');\n BC_DeleteFile('c:\\bad.exe');\nend.",
       {"DELBHO({00000000-1111-2222-3333-444444444444})", "DELCLSID({AAAAAAAA-1111-2222-3333-444444444444})",
        "REGKEYDEL(HKLM,SOFTWARE\\Microsoft\\Code Store Database\\Distribution Units\\{X})", "STOPSERVICE(svc)",
        "DELETESERVICE(svc,False)", "SETSERVICESTART(svc,4)", "QUARANTINEFILE(c:\\bad.exe,)",
        "TERMINATEPROCESSBYNAME(c:\\bad.exe)", "DELETEFILE(c:\\bad.exe,32)", "DELETEFILE(c:\\bad.exe,64)",
        "REGKEYPARAMDEL(HKCU,Software\\Run,bad,0)", "BC_DELETESVC(svc)", "BC_DELETEFILE(c:\\bad.exe)"}},
      {"recommended actions",
       "begin\nSearchRootkit(true, true);\nSetYTKGuardStatus(True);\nSetYTKPMStatus(True);\nBC_ImportDeletedList;\n"
       "BC_ImportAll;\nExecuteSysClean;\nExecuteWizard('TSW',2,3,true);\nBC_Activate;\nRebootWindows(true);\n"
       "QuarantineFile('','');\nBC_QrFile('');\nDeleteFile('');\nDelCLSID('');\nend.",
       {"SEARCHROOTKIT(True,True)", "SETYTKGUARDSTATUS(True)", "SETYTKPMSTATUS(True)", "BC_IMPORTDELETEDLIST()",
        "BC_IMPORTALL()", "EXECUTESYSCLEAN()", "EXECUTEWIZARD(TSW,2,3,True,-1)", "BC_ACTIVATE()", "REBOOTWINDOWS(True)",
        "QUARANTINEFILE(,)", "BC_QRFILE()", "DELETEFILE(,32)", "DELCLSID()"}},
      {"OutRes only", "begin OutRes := 'abc'; end.", {}},
      {"lists handed to the library",
       "var L: TStringList; begin L := TStringList.Create; try if RegKeyEnumKey('HKLM', 'SOFTWARE', L) then OutRes := L[0]; "
       "SysCleanGetFilesList(L); SysCleanSetFilesList(nil); finally L.Free; end; end.",
       {"REGKEYENUMKEY(HKLM,SOFTWARE,obj)", "SYSCLEANGETFILESLIST(obj)", "SYSCLEANSETFILESLIST(nil)"}},
      {"message box with type ordinal and button mask",
       "begin if MessageDlg('Delete?', mtConfirmation, [mbYes, mbNo, mbHelp], 0) = mrYes then AddToLog('yes'); end.",
       {"MESSAGEDLG(Delete?,3,mask259,0)", "ADDTOLOG(yes,1)"}},
      {"file search as the library documents it",
       "var FS: TFileSearch; begin FS := TFileSearch.Create(nil); try if FS.FindFirst('%WINDIR%\\*.exe') then repeat "
       "AddToLog(FS.FileName); until not FS.FindNext; FS.FindClose; finally FS.Free; end; end.",
       {"FINDFIRST(%WINDIR%\\*.exe)", "FINDCLOSE()"}},
      {"version check and buffer reads",
       "var i, sum: integer; begin if GetYTKVersion >= 4.4 then if LoadFileToBuffer('x') then for i := 0 to 1 do sum := sum + "
       "GetBufferByte(i); OutRes := IntToStr(sum); end.",
       {"GETYTKVERSION()", "LOADFILETOBUFFER(x)"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeHost host;
    ytktest::ScriptRun run = host.Run(r.script);
    ASSERT_TRUE(run.compiled) << run.compileMessage << " " << run.compilePos;
    EXPECT_TRUE(run.run.ok) << run.run.message << " " << run.run.position;
    // Compares order, names and arguments at once; a row with an empty list demands that the
    // library was not called at all.
    EXPECT_EQ(host.calls, r.calls);
  }
}

TEST(PascalCorpus, SyntaxErrorAtRow3Col5) {
  FakeHost host;
  // CR LF has to count as one row end, otherwise the row would not be 3. Column 5 is the start of
  // the statement after four blanks, not the place of the '=' that makes it wrong.
  ytktest::ScriptRun run = host.Run("begin\r\n  OutRes := 'a';\r\n    OutRes = 'b';\r\nend.");
  EXPECT_FALSE(run.compiled);
  EXPECT_EQ(run.compilePos, "3:5");
}

TEST(PascalCorpus, RuleScriptsOfTheExpertSystem) {
  // Uses its own small set of functions instead of FakeHost; none of these declarations names
  // dword, so that type is not registered.
  Interpreter in;
  std::vector<std::string> calls;
  in.AddVariable("AScriptName", "string", Value("rule-1"));
  const char* decls[] = {
      "procedure AddToLog(S : String)",
      "function TokenExists(S : String) : boolean",
      "procedure AddToken(ATokenName : String; Cnt : integer)",
      "function QueryTokenCnt(ATokenName : String) : integer",
      "function QueryTokenVal(ATokenName : String; ADefVal : integer) : integer",
      "function QueryTokenGrCnt(ATokenGrName : String) : integer",
      "function ExecuteNeuro(ANetName : String) : boolean",
  };
  for (const char* d : decls) {
    ASSERT_TRUE(in.AddFunction(d, [&](HostCall& c) {
      calls.push_back(c.name);
      // Answers 1 for the one known token and otherwise hands back the caller's default, so the
      // first condition of the script reads 1 > 0.
      if (c.name == "QUERYTOKENVAL") c.result = Value(c.args[0].AsString() == "DLL.FOO#" ? 1 : c.args[1].AsInt());
      if (c.name == "QUERYTOKENGRCNT") c.result = Value(3);
    })) << d;
  }
  // With 1 > 0 and 3 >= 2 the first AddToken runs. TokenExists and ExecuteNeuro leave their
  // results unset and read as false: the first, negated, leads to AddToLog, the second skips both
  // the last AddToken and the QueryTokenCnt in its argument.
  in.SetText(
      "begin\r\n  if (QueryTokenVal('DLL.FOO#', 0) > 0) and (QueryTokenGrCnt('WND.') >= 2) then\r\n"
      "    AddToken('SUSP.KEYLOGGER', 1);\r\n  if not TokenExists(' x') then AddToLog(AScriptName);\r\n"
      "  if ExecuteNeuro('net') then AddToken('NEURO', QueryTokenCnt(''));\r\nend.");
  ASSERT_TRUE(in.Compile()) << in.ErrorMessage() << " " << in.ErrorPos();
  EXPECT_TRUE(in.Execute().ok);
  std::vector<std::string> want = {"QUERYTOKENVAL", "QUERYTOKENGRCNT", "ADDTOKEN", "TOKENEXISTS", "ADDTOLOG", "EXECUTENEURO"};
  EXPECT_EQ(calls, want);
}

}  // namespace
