// The embedding contract: registration by declaration text, handlers, classes, limits, aborts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PascalTestUtil.h"
#include "pascal/Parser.h"
#include "pascal/StdLib.h"

namespace {

using namespace ytk::pas;
using ytktest::RunScript;

// The names a script object registers before the library (DWord must exist for it).
void RegisterBasics(Interpreter& in) {
  // A failed ASSERT in a helper leaves only the helper; the calling test goes on with fewer names
  // registered.
  ASSERT_TRUE(in.AddConst("AScriptName", "string", Value("")));
  // The library declarations that use dword are refused unless this alias exists before them.
  ASSERT_TRUE(in.AddType("DWord", "Variant"));
  ASSERT_TRUE(in.AddConst("AFileName", "string", Value("")));
  ASSERT_TRUE(in.AddConst("KEY_WOW64_32KEY", "integer", Value(512)));
  ASSERT_TRUE(in.AddConst("KEY_WOW64_64KEY", "integer", Value(256)));
}

// Expects the name in upper case. Gives null when the name is missing or is no function, and
// otherwise a pointer into the interpreter's own symbol, to be used only while that interpreter
// and its registrations live.
const RoutineDecl* FindDecl(const Interpreter& in, const std::string& upper) {
  const Symbol* s = in.Names().FindLocal(upper);
  return s && s->kind == Symbol::Kind::Func ? &s->fn->decl : nullptr;
}

TEST(PascalHostApi, EveryLibraryDeclarationParsesAndRegisters) {
  std::vector<std::string> decls = ytktest::LibraryDeclarations();
  // An ASSERT, since a changed number of declarations would make the rest of the test check a
  // different library.
  ASSERT_EQ(decls.size(), 235u);
  Interpreter in;
  RegisterBasics(in);
  // The class must exist before the loop, as the three Find declarations are added to it as
  // methods.
  ClassInfo* fs = in.AddClass("TFileSearch", "TComponent");
  ASSERT_NE(fs, nullptr);
  for (const std::string& d : decls) {
    SCOPED_TRACE(d);
    bool method = d.find("FindFirst") != std::string::npos || d.find("FindNext") != std::string::npos ||
                  d.find("FindClose") != std::string::npos;
    // A null handler is enough here because no script is run; only parsing and registration are
    // tested.
    bool ok = method ? in.AddMethod(fs, d, nullptr) : in.AddFunction(d, nullptr);
    EXPECT_TRUE(ok) << in.LastRegisterError();
  }
  EXPECT_EQ(fs->methods.size(), 3u);
}

TEST(PascalHostApi, DeclarationQuirksKeepTheirMeaning) {
  Interpreter in;
  RegisterBasics(in);
  // Everything goes in as a plain function, the TFileSearch methods too, since the checks below
  // only read the parsed declarations.
  for (const std::string& d : ytktest::LibraryDeclarations()) in.AddFunction(d, nullptr);
  struct Check {
    const char* name;
    size_t params;
    size_t required;
    bool isFunction;
  };
  // The columns are the number of parameters, how many of them a call must supply, and whether the
  // routine returns a value. EXECUTEWIZARD with 5 and 4 has one default, DOWNLOADFILE with 6 and 2
  // has four.
  const Check checks[] = {
      {"SC_INIT", 1, 0, true},             // "= ')": the empty default
      {"DELETEDIRECTORY", 2, 1, false},    // the same quirk in a procedure
      {"GLOBALPROGRESSSTEP", 1, 0, false}, // a procedure with a result type stays a procedure
      {"EXECUTEWIZARD", 5, 4, true},
      {"QUARANTINEFILEF", 10, 6, true},
      {"DOWNLOADFILE", 6, 2, true},
      {"PING", 3, 3, true},
      {"GETYTKDIRECTORY", 0, 0, true},     // two blanks after "function"
      {"TRANSLATESTR", 1, 1, true},        // no blank before ":"
      {"MESSAGEDLG", 4, 4, true},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    const RoutineDecl* d = FindDecl(in, c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->params.size(), c.params);
    EXPECT_EQ(d->RequiredCount(), c.required);
    EXPECT_EQ(d->isFunction, c.isFunction);
  }
  // Pins the defaults themselves and not only their number: the quirky form gives an empty string,
  // and the -1 of EXECUTEWIZARD keeps its sign.
  EXPECT_EQ(FindDecl(in, "SC_INIT")->params[0].defaultValue.AsString(), "");
  EXPECT_EQ(FindDecl(in, "DELETEDIRECTORY")->params[1].defaultValue.AsString(), "");
  EXPECT_EQ(FindDecl(in, "EXECUTEWIZARD")->params[4].defaultValue.AsInt(), -1);
  EXPECT_EQ(FindDecl(in, "DELETEFILE")->params[1].defaultValue.AsString(), "32");
  EXPECT_EQ(FindDecl(in, "GLOBALPROGRESSSTEP")->params[0].defaultValue.AsInt(), 1);
  // Only the reply parameter of Ping is passed by reference; the time-out before it is not, so the
  // var mark must not spread to its neighbours.
  EXPECT_TRUE(FindDecl(in, "PING")->params[2].byRef);
  EXPECT_FALSE(FindDecl(in, "PING")->params[1].byRef);
  EXPECT_EQ(FindDecl(in, "GETPROCESSPID")->result->kind, TypeKind::Variant);  // dword is the variant alias
  EXPECT_EQ(FindDecl(in, "SEARCHFILES")->params[2].type->kind, TypeKind::Object);
  EXPECT_EQ(FindDecl(in, "MESSAGEDLG")->params[2].type->kind, TypeKind::Set);
}

TEST(PascalHostApi, BadDeclarationsAreRefusedWithAReason) {
  const char* bad[] = {
      "function F(X : TNoType) : boolean",   // unknown type
      "function F(X : integer)",             // function without result
      "function F(A : integer = 1; B : integer) : boolean",  // default before a required one
      "procedure F(X : integer",             // unbalanced
      "procedure",                           // no name
      "begin end",
      "function F(X : string = 'abc) : boolean",  // an unterminated literal not before ")"
  };
  for (const char* d : bad) {
    SCOPED_TRACE(d);
    // A new interpreter for each text, so that one refused declaration cannot influence the next.
    Interpreter in;
    EXPECT_FALSE(in.AddFunction(d, nullptr));
    EXPECT_FALSE(in.LastRegisterError().empty());
  }
  Interpreter in;
  EXPECT_FALSE(in.AddFunction("function F(X : dword) : dword", nullptr)) << "dword exists only once the host registers it";
  // Registered once as DWord and then found as DWORD and dword, because type names ignore case.
  ASSERT_TRUE(in.AddType("DWord", "Variant"));
  EXPECT_TRUE(in.AddFunction("function F(X : DWORD) : dword", nullptr));
}

// Records every call as NAME(arg,arg) and answers per name.
struct Recorder {
  std::vector<std::string> calls;
  // The handler keeps a pointer to this recorder, which must therefore outlive every run of the
  // interpreter it is registered with.
  HostHandler Handler() {
    return [this](HostCall& c) {
      std::string s = c.name + "(";
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i) s += ",";
        // An object is noted only as nil or obj; every other argument goes in as its text.
        s += c.args[i].IsObject() ? std::string(c.args[i].IsNil() ? "nil" : "obj") : c.args[i].AsString();
      }
      calls.push_back(s + ")");
    };
  }
};

TEST(PascalHostApi, HandlersGetUpperNameDefaultsAndWriteBackVarArguments) {
  Interpreter in;
  RegisterBasics(in);
  Recorder rec;
  for (const std::string& d : ytktest::LibraryDeclarations()) in.AddFunction(d, rec.Handler());
  // Ping was already registered by the loop above. This second registration is the one that
  // answers, as the recorded PING(h) with a single argument shows.
  in.AddFunction("function Ping(AHostIP : string; ATimeOut : integer; var AReply : string) : boolean", [&](HostCall& c) {
    rec.calls.push_back(c.name + "(" + c.args[0].AsString() + ")");
    // Assigning to the argument slot is how a handler returns a var parameter; the interpreter
    // copies it into the script's R after the call. The script reads R only because the result is
    // false.
    c.args[2] = Value("11010,0,127.0.0.1");  // written back also when the ping failed
    c.result = false;
  });
  // Mixed case and left-out arguments are deliberate: deletefile arrives as DELETEFILE, and
  // GlobalProgressStep without arguments arrives with its default 1.
  ytktest::ScriptRun r = RunScript(
      "var R: string; begin DeleteFile('x'); deletefile('y', '64'); SC_INIT; ExecuteWizard('TSW',2,3,true); "
      "GlobalProgressStep; if not Ping('h', 10, R) then OutRes := R; end.",
      &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage << " " << r.compilePos;
  EXPECT_TRUE(r.run.ok) << r.run.message;
  std::vector<std::string> want = {"DELETEFILE(x,32)", "DELETEFILE(y,64)", "SC_INIT()", "EXECUTEWIZARD(TSW,2,3,True,-1)",
                                   "GLOBALPROGRESSSTEP(1)", "PING(h)"};
  EXPECT_EQ(rec.calls, want);
  EXPECT_EQ(r.outRes, "11010,0,127.0.0.1");
}

TEST(PascalHostApi, HostRegistrationsShadowStandardRoutines) {
  Interpreter in;
  // Takes three arguments where the standard routine needs four, so the script below compiles only
  // if the host's version hides the standard one.
  in.AddFunction("function StringReplace(S, OldPattern, NewPattern: string) : string", [](HostCall& c) {
    c.result = Value("host:" + c.args[0].AsString());
  });
  ytktest::ScriptRun r = RunScript("begin OutRes := StringReplace('a', 'b', 'c'); end.", &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  EXPECT_EQ(r.outRes, "host:a");
  // Without the host's version, the standard four-argument form is the only one.
  ytktest::ScriptRun std3 = RunScript("begin OutRes := StringReplace('a', 'b', 'c'); end.");
  EXPECT_FALSE(std3.compiled);
}

// The data behind one TFileSearch object of a script. The methods and properties reach it through
// the instance of the call.
struct SearchState : ObjectData {
  // Shared by all objects and all tests of the program, so a test sets it to 0 before the run
  // whose objects it wants to count.
  static int destroyed;
  bool found = false;
  std::string name;
  ~SearchState() override { ++destroyed; }
};
int SearchState::destroyed = 0;

// Registers the class with a search that finds exactly one file. The handlers keep the calls
// pointer, so the vector must live as long as the interpreter runs scripts.
ClassInfo* RegisterFileSearch(Interpreter& in, std::vector<std::string>* calls) {
  ClassInfo* fs = in.AddClass("TFileSearch", "TComponent");
  // Runs for each object created, which gives every TFileSearch its own found flag and name.
  fs->makeData = [] { return std::make_unique<SearchState>(); };
  auto method = [calls](HostCall& c) {
    // The method can be reached on an object of another class when the script holds it in a
    // Variant. Such an object has no SearchState, and the script error replaces an access through
    // a null pointer.
    auto* st = c.instance ? c.instance->DataAs<SearchState>() : nullptr;
    if (!st) throw ScriptError("Invalid class typecast", "EInvalidCast");
    calls->push_back(c.name + ":" + c.cls->name);
    // FindFirst sets the flag and makes a name such as C:\*-1, FindNext clears the flag, and
    // FindClose changes nothing and returns the flag as it stands.
    if (c.name == "FINDFIRST") {
      st->found = true;
      st->name = c.args[0].AsString() + "-1";
    } else if (c.name == "FINDNEXT") {
      st->found = false;
    }
    c.result = st->found;
  };
  in.AddMethod(fs, "function FindFirst(AFileMask : string) : boolean", method);
  in.AddMethod(fs, "function FindNext : boolean", method);
  in.AddMethod(fs, "function FindClose : boolean", method);
  in.AddProperty(fs, "Found", "boolean", [](HostCall& c) { c.result = c.instance->DataAs<SearchState>()->found; });
  in.AddProperty(fs, "FileName", "string", [](HostCall& c) { c.result = c.instance->DataAs<SearchState>()->name; });
  return fs;
}

TEST(PascalHostApi, ClassesWithAncestorMethodsAndReadOnlyProperties) {
  Interpreter in;
  std::vector<std::string> calls;
  RegisterFileSearch(in, &calls);
  SearchState::destroyed = 0;
  // FindFirst gives true, so the body runs once and appends C:\*-1 and True; FindNext then gives
  // false and ends the loop. The test for TComponent passes through the ancestor named at
  // registration.
  ytktest::ScriptRun r = RunScript(
      "var FS: TFileSearch; begin FS := TFileSearch.Create(nil); if (FS is TComponent) and FS.FindFirst('C:\\*') then repeat "
      "OutRes := OutRes + FS.FileName + BoolToStr(FS.Found, True); until not FS.FindNext; FS.FindClose; FS.Free; end.",
      &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage << " " << r.compilePos;
  EXPECT_TRUE(r.run.ok) << r.run.message;
  EXPECT_EQ(r.outRes, "C:\\*-1True");
  std::vector<std::string> want = {"FINDFIRST:TFileSearch", "FINDNEXT:TFileSearch", "FINDCLOSE:TFileSearch"};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(SearchState::destroyed, 1);

  // The same interpreter takes a second script. Writing a property without a setter compiles and
  // fails only when the statement runs.
  ytktest::ScriptRun write = RunScript("var FS: TFileSearch; begin FS := TFileSearch.Create(nil); FS.Found := True; end.", &in);
  ASSERT_TRUE(write.compiled);
  EXPECT_NE(write.run.message.find("read-only"), std::string::npos);

  // A method of another class on a string list: a compile error where the class is known, a
  // script error (not a crash) where only the run tells.
  const std::string typed = "var L: TStringList; begin L := TStringList.Create; L.FindFirst('x'); end.";
  ytktest::ScriptRun wrong = RunScript(typed, &in);
  EXPECT_FALSE(wrong.compiled);
  // The position is that of the unknown member's name, not of the statement; the + 1 turns the
  // offset into a column.
  EXPECT_EQ(wrong.compilePos, "1:" + std::to_string(typed.find("FindFirst") + 1));
  ytktest::ScriptRun late = RunScript("var L: Variant; begin L := TStringList.Create; L.FindFirst('x'); end.", &in);
  ASSERT_TRUE(late.compiled) << late.compileMessage;
  EXPECT_FALSE(late.run.ok);
}

TEST(PascalHostApi, EveryObjectAScriptCreatedIsFreedWhenTheRunEnds) {
  Interpreter in;
  std::vector<std::string> calls;
  RegisterFileSearch(in, &calls);
  SearchState::destroyed = 0;
  // B is freed twice, yet the count is 3 and not 4: the second Free finds nothing left to destroy.
  // A and C are never freed by the script and go when the run ends.
  ytktest::ScriptRun r = RunScript(
      "var A, B, C: TFileSearch; begin A := TFileSearch.Create(nil); B := TFileSearch.Create(nil); C := "
      "TFileSearch.Create(nil); B.Free; B.Free; end.",
      &in);
  ASSERT_TRUE(r.compiled);
  EXPECT_TRUE(r.run.ok) << r.run.message;
  EXPECT_EQ(SearchState::destroyed, 3);
  // Also when the run ends with an error.
  SearchState::destroyed = 0;
  ytktest::ScriptRun e = RunScript("var A: TFileSearch; begin A := TFileSearch.Create(nil); RaiseException('x'); end.", &in);
  EXPECT_FALSE(e.run.ok);
  EXPECT_EQ(SearchState::destroyed, 1);
}

TEST(PascalHostApi, SilentAbortIsNotCaughtButFinallyRuns) {
  Interpreter in;
  std::vector<std::string> log;
  in.AddFunction("procedure AddToLog(S : string)", [&](HostCall& c) {
    // Neither the script's except nor the loop may go on after this, so the log holds one
    // 'finally' from the first pass and neither 'caught' nor 'after'.
    if (c.args[0].AsString() == "stop") throw SilentAbort();
    log.push_back(c.args[0].AsString());
  });
  ytktest::ScriptRun r = RunScript(
      "var i: integer; begin for i := 1 to 3 do try try AddToLog('stop'); except AddToLog('caught'); end; finally "
      "AddToLog('finally'); end; AddToLog('after'); end.",
      &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  // A silent abort is told apart from an error by the aborted flag together with an empty message.
  EXPECT_FALSE(r.run.ok);
  EXPECT_TRUE(r.run.aborted);
  EXPECT_TRUE(r.run.message.empty());
  EXPECT_EQ(log, std::vector<std::string>{"finally"});
}

TEST(PascalHostApi, ForeignExceptionsPassThroughAfterFinallyAndCleanup) {
  struct HostOwn {};  // neither ScriptError nor std::exception: the host's own unwinding
  Interpreter in;
  std::vector<std::string> calls;
  RegisterFileSearch(in, &calls);
  std::vector<std::string> log;
  in.AddFunction("procedure RunScan", [](HostCall&) { throw HostOwn(); });
  in.AddFunction("procedure AddToLog(S : string)", [&](HostCall& c) { log.push_back(c.args[0].AsString()); });
  in.SetText("var A: TFileSearch; begin A := TFileSearch.Create(nil); try try RunScan; except AddToLog('caught'); end; "
             "finally AddToLog('finally'); end; end.");
  ASSERT_TRUE(in.Compile()) << in.ErrorMessage();
  SearchState::destroyed = 0;
  // Unlike a script error, this is not turned into a result: the caller of Execute gets the
  // exception itself, after the finally block has run and the script's object is destroyed.
  EXPECT_THROW(in.Execute(), HostOwn);
  EXPECT_EQ(log, std::vector<std::string>{"finally"});
  EXPECT_EQ(SearchState::destroyed, 1);
  // The interpreter is usable again afterwards.
  in.SetText("begin AddToLog('again'); end.");
  ASSERT_TRUE(in.Compile());
  EXPECT_TRUE(in.Execute().ok);
}

TEST(PascalHostApi, HandlerExceptionsBecomeCatchableScriptErrors) {
  Interpreter in;
  in.AddFunction("function SendEmailMessage(AServer : string) : boolean",
                 [](HostCall&) { throw std::runtime_error("SMTP: connection refused"); });
  // The text of the standard exception is what ExceptionMessage returns; once caught, the run
  // counts as successful.
  ytktest::ScriptRun r = RunScript("begin try SendEmailMessage('x'); except OutRes := ExceptionMessage; end; end.", &in);
  ASSERT_TRUE(r.compiled);
  EXPECT_TRUE(r.run.ok);
  EXPECT_EQ(r.outRes, "SMTP: connection refused");
}

TEST(PascalHostApi, StopHookEndsALoopingScript) {
  Interpreter in;
  int polls = 0;
  // Says stop at the third poll. A count of exactly 3 afterwards shows that the interpreter does
  // not ask again once told to stop.
  in.SetStopHook([&] { return ++polls >= 3; });
  ytktest::ScriptRun r = RunScript("begin while true do ; end.", &in);
  ASSERT_TRUE(r.compiled);
  EXPECT_TRUE(r.run.aborted);
  EXPECT_EQ(polls, 3);
  // try ... except inside the loop cannot swallow it either.
  polls = 0;
  ytktest::ScriptRun r2 = RunScript("begin repeat try OutRes := 'x'; except end; until false; end.", &in);
  EXPECT_TRUE(r2.run.aborted);
}

TEST(PascalHostApi, LimitsTurnHostileScriptsIntoErrors) {
  struct LimitCase {
    const char* name;
    const char* script;
    // True only for the step limit, which ends the run like a stop request; the other limits raise
    // ordinary script errors.
    bool aborted;
    const char* messagePart;
  };
  // Each script hits one limit and has to name it. Doubling 'x' passes 1048576 bytes after about
  // twenty rounds, while the nested arrays gain depth with every pass of their loop and fail by
  // depth, not by size.
  const LimitCase cases[] = {
      {"step limit", "begin while true do ; end.", true, "Step limit"},
      {"endless recursion", "procedure P; begin P; end; begin P; end.", false, "Stack overflow"},
      {"string doubling", "var s: string; begin s := 'x'; while true do s := s + s; end.", false, "String too long"},
      {"huge StringOfChar", "begin OutRes := StringOfChar('x', 1000000000); end.", false, "String too long"},
      {"huge SetLength", "var a: array of integer; begin SetLength(a, 1000000000); end.", false, "Too many items"},
      {"huge list", "var L: TStringList; begin L := TStringList.Create; while true do L.Add('x'); end.", false, "Too many items"},
      {"arrays nested through variants",
       "var a: array of Variant; v: Variant; i: integer; begin for i := 1 to 100000 do begin SetLength(a, 1); a[0] := v; v "
       ":= a; end; end.",
       false, "nested too deep"},
      {"arrays nested below an element",
       "var a: array of Variant; b: array of Variant; i: integer; begin SetLength(a, 1); SetLength(b, 1); a[0] := b; for i := 1 "
       "to 100000 do begin b[0] := a; a[0] := b; end; end.",
       false, "nested too deep"},
      {"huge set range", "begin if 5 in [1..100000000] then OutRes := 'x'; end.", false, "Set range too large"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Interpreter in;
    // Small limits keep the test quick, but the step limit must stay high enough for the other
    // rows to reach their own limit first; adding 100000 items to a list has to fit into 2000000
    // steps.
    in.GetLimits().maxSteps = 2000000;
    in.GetLimits().maxStringBytes = 1 << 20;
    in.GetLimits().maxListItems = 100000;
    ytktest::ScriptRun r = RunScript(c.script, &in);
    ASSERT_TRUE(r.compiled) << r.compileMessage;
    EXPECT_FALSE(r.run.ok);
    EXPECT_EQ(r.run.aborted, c.aborted);
    EXPECT_NE(r.run.message.find(c.messagePart), std::string::npos) << r.run.message;
  }
}

TEST(PascalHostApi, DeepNestingIsACompileErrorNotACrash) {
  // Balanced on purpose, 5000 opening and 5000 closing brackets, so depth is the only thing wrong
  // with the expression.
  std::string expr(5000, '(');
  expr += "1" + std::string(5000, ')');
  ytktest::ScriptRun r = RunScript("begin OutRes := IntToStr(" + expr + "); end.");
  EXPECT_FALSE(r.compiled);
  EXPECT_NE(r.compileMessage.find("Nesting too deep"), std::string::npos);
  std::string stmts;
  // None of these blocks is closed, so the nesting error has to be reported before the parser gets
  // to the end of the text and misses an 'end'.
  for (int i = 0; i < 5000; ++i) stmts += "begin ";
  ytktest::ScriptRun s = RunScript(stmts);
  EXPECT_FALSE(s.compiled);
  EXPECT_NE(s.compileMessage.find("Nesting too deep"), std::string::npos);
}

TEST(PascalHostApi, InterpretersNestOnOneThread) {
  Interpreter outer;
  // Builds and runs a second interpreter while the outer one is in the middle of a call. The outer
  // loop counter and OutRes must survive this, which the answer 123 shows.
  outer.AddFunction("function ExecuteScript(AScriptFile : string) : boolean", [](HostCall& c) {
    Interpreter inner;
    ytktest::ScriptRun r = RunScript("begin OutRes := 'inner:' + '" + c.args[0].AsString() + "'; end.", &inner);
    c.result = r.run.ok && r.outRes == "inner:" + c.args[0].AsString();
  });
  ytktest::ScriptRun r = RunScript(
      "var i: integer; begin for i := 1 to 3 do if ExecuteScript(IntToStr(i)) then OutRes := OutRes + IntToStr(i); end.", &outer);
  ASSERT_TRUE(r.compiled);
  EXPECT_TRUE(r.run.ok) << r.run.message;
  EXPECT_EQ(r.outRes, "123");
}

TEST(PascalHostApi, VariablesReadBackAndClearDropsEverything) {
  Interpreter in;
  ASSERT_TRUE(in.AddVariable("AScriptName", "string", Value("rule-7")));
  ASSERT_TRUE(in.AddConst("KEY_WOW64_32KEY", "integer", Value(512)));
  // G is declared by the script and AScriptName by the host; both can be read after the run, and
  // the lookup ignores case.
  in.SetText("var G: integer; begin G := KEY_WOW64_32KEY + 1; AScriptName := AScriptName + '!'; end.");
  ASSERT_TRUE(in.Compile()) << in.ErrorMessage();
  EXPECT_TRUE(in.Execute().ok);
  Value v;
  ASSERT_TRUE(in.GetVariable("ascriptname", &v));
  EXPECT_EQ(v.AsString(), "rule-7!");
  ASSERT_TRUE(in.GetVariable("G", &v));
  EXPECT_EQ(v.AsInt(), 513);
  EXPECT_FALSE(in.GetVariable("NoSuch", &v));
  // A second run starts from the registered value again.
  EXPECT_TRUE(in.Execute().ok);
  ASSERT_TRUE(in.GetVariable("AScriptName", &v));
  EXPECT_EQ(v.AsString(), "rule-7!");

  // Drops the registrations along with the script, so the constant used next is no longer known
  // and compiling fails. Execute after a failed compile reports failure as well.
  in.Clear();
  in.SetText("begin G := KEY_WOW64_32KEY; end.");
  EXPECT_FALSE(in.Compile());
  EXPECT_FALSE(in.Execute().ok);
}

TEST(PascalHostApi, ResultsConvertToTheDeclaredType) {
  Interpreter in;
  in.AddFunction("function ExecuteSysClean : boolean", [](HostCall&) {});  // result never set
  // The unsigned value must stay 4294967295, since the script compares it with $FFFFFFFF, a
  // positive 64-bit number. Narrowed to a signed 32-bit integer it would be -1 and the branch
  // would not run.
  in.AddFunction("function GetAttr(AName : string) : integer", [](HostCall& c) { c.result = Value(uint32_t{4294967295u}); });
  // Declared as integer but answered with text: '12' is converted before the addition, so 12 + 1
  // gives 13.
  in.AddFunction("function GetCount : integer", [](HostCall& c) { c.result = Value("12"); });
  ytktest::ScriptRun r = RunScript(
      "begin if not ExecuteSysClean and (GetAttr('x') = $FFFFFFFF) then OutRes := IntToStr(GetCount + 1); end.", &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  EXPECT_EQ(r.outRes, "13");
}

}  // namespace
