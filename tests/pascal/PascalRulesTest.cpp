// Where a script must get the answer Pascal gives: var parameters as references, dynamic
// arrays, open arrays, characters as ordinals, re-raise, Free of nil, Format and FloatToStr,
// narrow integers, string[N], StrToInt, string lists, members checked at compile time, and the
// recursion a script may use.
#include <gtest/gtest.h>

#include <string>

#include "PascalTestUtil.h"

using ytktest::RunScript;

namespace {

using Case = ytktest::ScriptCase;

// Takes tables whose scripts are whole programs, each run on its own fresh interpreter; tables of
// bare expressions go through RunExprTable instead, which builds the program around them. A fatal
// assertion in either helper returns from the helper alone, so the calling TEST goes on: the
// bad-length loop after the table in SizedStringsKeepTheirLength still runs when a case of its
// table fails to compile.
void RunTable(const Case* cases, size_t n) { ytktest::ExpectScriptCases(cases, n); }

// Expressions: OutRes := <expr>.
void RunExprTable(const Case* cases, size_t n) {
  // A case's text is pasted between "begin OutRes := " and "; end.", so it must be one string
  // expression without a closing semicolon. The prefix is 16 characters long, which shifts a
  // reported column by 16 against the text in the table.
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ytktest::ScriptRun r = RunScript(std::string("begin OutRes := ") + c.script + "; end.");
    // Stops the table at the first case that does not compile, while a run-time error or a wrong
    // answer lets the next cases run.
    ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
    EXPECT_TRUE(r.run.ok) << r.run.errorClass << ": " << r.run.message;
    EXPECT_EQ(r.outRes, c.outRes);
  }
}

// These answers differ from what copying in and copying back would give. In the first case the
// copy back would be skipped by the exception, leaving 0. With Both(g, g) and g = 5, a := 1 sets g
// to 1 and b + 1 then reads that 1, giving 2; separate copies would end as 1 and 6.
const Case kVarParameters[] = {
    {"a write before an exception stays with the caller",
     "procedure SetThenFail(var x: Integer); begin x := 5; raise Exception.Create('fail'); end; var a: Integer; begin a := 0; "
     "try SetThenFail(a); except end; OutRes := IntToStr(a); end.",
     "5"},
    {"the caller's variable changes while the routine runs",
     "var g: Integer; procedure P(var x: Integer); begin x := 10; OutRes := IntToStr(g); end; begin P(g); end.", "10"},
    {"two var parameters naming one variable",
     "var g: Integer; procedure Both(var a, b: Integer); begin a := 1; b := b + 1; end; begin g := 5; Both(g, g); OutRes := "
     "IntToStr(g); end.",
     "2"},
    {"an array element is written in place",
     "var a: array[1..3] of Integer; procedure P(var x: Integer); begin x := 3; OutRes := IntToStr(a[2]); end; begin P(a[2]); "
     "end.",
     "3"},
    {"a var parameter handed on is the same variable",
     "var g: string; procedure Inner(var s: string); begin s := s + 'i'; OutRes := g; end; procedure Outer(var s: string); "
     "begin s := 'o'; Inner(s); end; begin Outer(g); end.",
     "oi"},
};

TEST(PascalRules, VarParametersAreReferences) { RunTable(kVarParameters, std::size(kVarParameters)); }

// Assignment shares items until SetLength detaches them. In the third case b[0] := 9 reaches a,
// SetLength(b, 2) gives b its own items, and b[0] := 5 leaves a alone: a[0] = 9, Length(a) = 1,
// b[0] = 5, Length(b) = 2, joined as 9152. In the last case r writes into row 0 of m, and row 1,
// never sized, has length 0, hence 40.
const Case kDynamicArrays[] = {
    {"assignment shares the items",
     "var a, b: array of Integer; begin SetLength(a, 1); b := a; b[0] := 99; OutRes := IntToStr(a[0]); end.", "99"},
    {"a routine receiving the array by value writes the caller's items",
     "type TInts = array of Integer; procedure SetFirst(x: TInts); begin x[0] := 7; end; var a: TInts; begin SetLength(a, 2); "
     "SetFirst(a); OutRes := IntToStr(a[0]); end.",
     "7"},
    {"SetLength gives a shared array its own items",
     "var a, b: array of Integer; begin SetLength(a, 1); b := a; b[0] := 9; SetLength(b, 2); b[0] := 5; OutRes := IntToStr(a[0]) "
     "+ IntToStr(Length(a)) + IntToStr(b[0]) + IntToStr(Length(b)); end.",
     "9152"},
    {"an array of arrays shares its rows",
     "var m: array of array of Integer; r: array of Integer; begin SetLength(m, 2); SetLength(m[0], 2); r := m[0]; r[1] := 4; "
     "OutRes := IntToStr(m[0][1]) + IntToStr(Length(m[1])); end.",
     "40"},
};

TEST(PascalRules, DynamicArraysAreReferences) { RunTable(kDynamicArrays, std::size(kDynamicArrays)); }

TEST(PascalRules, ArraysSharingItemsCannotFormALoopAndLongChainsFree) {
  // A dynamic array that would contain itself is refused (the loop would never be freed).
  ytktest::ScriptRun self = RunScript(
      "var a: array of Variant; begin SetLength(a, 1); try a[0] := a; except OutRes := ExceptionClassName; end; end.");
  ASSERT_TRUE(self.compiled) << self.compileMessage;
  EXPECT_EQ(self.outRes, "EOutOfMemory");
  // Here the loop runs through a second array: a holds b, and storing a in b would close it.
  // Comparing the target with the value alone would miss this, so the check has to look inside the
  // stored array.
  ytktest::ScriptRun pair = RunScript(
      "var a, b: array of Variant; begin SetLength(a, 1); SetLength(b, 1); a[0] := b; try b[0] := a; except OutRes := "
      "ExceptionMessage; end; end.");
  // Compilation needs no check of its own here, because a script that fails to compile leaves
  // outRes empty and the search then fails.
  EXPECT_NE(pair.outRes.find("cannot contain itself"), std::string::npos) << pair.outRes;
  // Linked through its last link, a chain grows past any depth its head records; it is freed
  // without one destructor calling the next.
  ytktest::ScriptRun chain = RunScript(
      "var head, last, n: array of Variant; i: Integer; begin SetLength(head, 1); last := head; for i := 1 to 100000 do begin "
      "n := nil; SetLength(n, 1); last[0] := n; last := n; end; OutRes := 'built'; end.");
  // Each turn makes a new one-item array, stores it in the last link and moves last on to it, so
  // head is never touched while the chain behind it grows by 100000 links.
  ASSERT_TRUE(chain.compiled) << chain.compileMessage;
  EXPECT_TRUE(chain.run.ok) << chain.run.message;
  // The script sets 'built' while head still holds the chain. The release is tested by getting
  // here at all, since the interpreter local to RunScript has been destroyed by now and a nested
  // release could have exhausted the stack.
  EXPECT_EQ(chain.outRes, "built");
}

// The routine counts from 0 whatever bounds the caller declared: array[1..4] shows as 0..3, and
// A[0] is st[1]. The constructor [2, 2, 3] must sum to 7, where treating it as a set would drop
// one 2 and give 5. In the value case A[0] := 1 shows 1 inside, and st[5] still reads 0
// afterwards, hence 10.
const Case kOpenArrays[] = {
    {"a static array is seen from index 0",
     "var st: array[1..4] of Integer; function First(const A: array of Integer): string; begin Result := IntToStr(Low(A)) + "
     "'..' + IntToStr(High(A)) + '=' + IntToStr(A[0]); end; begin st[1] := 11; OutRes := First(st); end.",
     "0..3=11"},
    {"a var open array writes the caller's elements",
     "var st: array[1..3] of Integer; procedure Fill(var A: array of Integer); var i: Integer; begin for i := 0 to High(A) do "
     "A[i] := i * 10; end; begin Fill(st); OutRes := IntToStr(st[1]) + ',' + IntToStr(st[2]) + ',' + IntToStr(st[3]); end.",
     "0,10,20"},
    {"a constructor keeps repeated elements",
     "function Sum(const A: array of Integer): Integer; var i: Integer; begin Result := 0; for i := 0 to High(A) do Result := "
     "Result + A[i]; end; begin OutRes := IntToStr(Sum([2, 2, 3])); end.",
     "7"},
    {"a value open array is the routine's own copy",
     "var st: array[5..6] of Integer; procedure P(A: array of Integer); begin A[0] := 1; OutRes := IntToStr(A[0]); end; begin "
     "P(st); OutRes := OutRes + IntToStr(st[5]); end.",
     "10"},
};

TEST(PascalRules, OpenArrayParametersRunFromZero) { RunTable(kOpenArrays, std::size(kOpenArrays)); }

// The Inc and Dec case goes from a to b, which is stored, then up 3 to e and down to d, giving bd.
// Assigning 'xyz' to a Char keeps the x, whose ordinal is 120.
const Case kCharOrdinals[] = {
    {"for over characters", "var c: Char; s: string; begin for c := 'a' to 'c' do s := s + c; OutRes := s; end.", "abc"},
    {"for downto over characters", "var c: Char; begin for c := 'z' downto 'x' do OutRes := OutRes + c; end.", "zyx"},
    {"Succ and Pred", "begin OutRes := Succ('a') + Pred('c'); end.", "bb"},
    {"Inc and Dec", "var c: Char; begin c := 'a'; Inc(c); OutRes := c; Inc(c, 3); Dec(c); OutRes := OutRes + c; end.", "bd"},
    {"a Char variable keeps one character", "var c: Char; begin c := 'xyz'; OutRes := c + IntToStr(Ord(c)); end.", "x120"},
};

TEST(PascalRules, CharactersAreOrdinals) { RunTable(kCharOrdinals, std::size(kCharOrdinals)); }

// A bare raise must pass on the object the handler changed, not a new one built from the original
// error. In the second case the inner handler stores 'w' from ExceptionMessage, and the outer one
// adds the unchanged class name and the changed message: wEConvertErrorw.
const Case kReRaise[] = {
    {"the changed message goes on after a run-time error",
     "begin try try StrToInt('bad'); except on E: Exception do begin E.Message := 'wrapped'; raise; end; end; except on E: "
     "Exception do OutRes := E.Message; end; end.",
     "wrapped"},
    {"the class stays and ExceptionMessage sees the change",
     "begin try try StrToInt('bad'); except on E: EConvertError do begin E.Message := 'w'; OutRes := ExceptionMessage; raise; "
     "end; end; except on E: EConvertError do OutRes := OutRes + E.ClassName + E.Message; end; end.",
     "wEConvertErrorw"},
};

TEST(PascalRules, RaiseReRaisesTheHandlersObject) { RunTable(kReRaise, std::size(kReRaise)); }

// In the second case StrToInt raises before Create is reached, so the finally block calls Free on
// nil. If that call raised an error, it would replace EConvertError in the answer.
const Case kFreeNil[] = {
    {"Free of nil does nothing", "var L: TStringList; begin L := nil; L.Free; OutRes := 'ok'; end.", "ok"},
    {"try finally Free when the list was never created",
     "var L: TStringList; begin L := nil; try try StrToInt('x'); L := TStringList.Create; finally L.Free; end; except OutRes := "
     "ExceptionClassName; end; end.",
     "EConvertError"},
};

TEST(PascalRules, FreeOfNilDoesNothing) { RunTable(kFreeNil, std::size(kFreeNil)); }

const Case kFormat[] = {
    {"width and precision from arguments", "Format('[%*d|%-*s|%.*f]', [6, 12, 6, 'ab', 2, 3.14159])", "[    12|ab    |3.14]"},
    {"halves round away from zero in decimal", "Format('%.0f %.2f %.2f %.1f', [2.5, 0.125, 2.675, 1.25])", "3 0.13 2.68 1.3"},
    {"negative halves too", "Format('%.0f %.1f', [-2.5, -0.05])", "-3 -0.1"},
    {"%e counts significant digits (two at least) and writes three exponent digits",
     "Format('%.3e|%.1e|%.2e', [1234.5, -0.000123, 9.999])", "1.23E+003|-1.2E-004|1.0E+001"},
    {"%g stays fixed down to 1E-5", "Format('%g|%g', [0.00001, 0.000001])", "0.00001|1E-6"},
    {"%n separates thousands", "Format('%n|%.0n|%n|%n', [1234567.891, 1234567.891, -1234.5, 12.0])",
     "1,234,567.89|1,234,568|-1,234.50|12.00"},
    {"repeated arguments", "Format('%d-%d', [5, 5])", "5-5"},
};

TEST(PascalRules, FormatAsPascal) { RunExprTable(kFormat, std::size(kFormat)); }

// 0.00001 is the boundary value itself and must still print in fixed form; the other two lie just
// above it, with more digits.
const Case kFloatToStr[] = {
    {"fixed down to 1E-5", "FloatToStr(0.000015) + ' ' + FloatToStr(0.00001) + ' ' + FloatToStr(0.000012345)",
     "0.000015 0.00001 0.000012345"},
};

TEST(PascalRules, FloatToStrFixedRange) { RunExprTable(kFloatToStr, std::size(kFloatToStr)); }

// The value is reduced when it is stored, including on entry to a parameter and in a function
// result. P(65537) receives 65537 - 65536 = 1, and Low8(511) returns 511 - 256 = 255. Signed types
// wrap to their lowest value, so 127 + 1 in a ShortInt is -128.
const Case kNarrowIntegers[] = {
    {"Byte", "var b: Byte; begin b := 255; b := b + 1; OutRes := IntToStr(b); end.", "0"},
    {"Cardinal", "var c: Cardinal; begin c := 0; c := c - 1; OutRes := IntToStr(c); end.", "4294967295"},
    {"ShortInt", "var s: ShortInt; begin s := 127; s := s + 1; OutRes := IntToStr(s); end.", "-128"},
    {"Word and SmallInt", "var w: Word; s: SmallInt; begin w := 65535; w := w + 1; s := 32767; s := s + 1; OutRes := "
                          "IntToStr(w) + ',' + IntToStr(s); end.",
     "0,-32768"},
    {"LongWord", "var w: LongWord; begin w := -2; OutRes := IntToStr(w); end.", "4294967294"},
    {"Inc of a Byte", "var b: Byte; begin b := 255; Inc(b); OutRes := IntToStr(b); end.", "0"},
    {"parameters and results narrow too",
     "function Low8(x: Integer): Byte; begin Result := x; end; procedure P(w: Word); begin OutRes := IntToStr(w); end; begin "
     "P(65537); OutRes := OutRes + ',' + IntToStr(Low8(511)); end.",
     "1,255"},
};

TEST(PascalRules, NarrowIntegersWrapOnAssignment) { RunTable(kNarrowIntegers, std::size(kNarrowIntegers)); }

// The cut is made when the value is stored: 'ab' + 'cdef' is joined in full and then cut to
// 'abcd'. A parameter of a sized type cuts its argument in the same way.
const Case kShortStrings[] = {
    {"assignment keeps N characters", "var s: string[3]; begin s := 'abcdef'; OutRes := s + IntToStr(Length(s)); end.", "abc3"},
    {"appending keeps N characters", "var s: string[4]; begin s := 'ab'; s := s + 'cdef'; OutRes := s; end.", "abcd"},
    {"parameters of a sized type", "type TName = string[2]; procedure P(x: TName); begin OutRes := x; end; begin P('xyz'); end.",
     "xy"},
};

TEST(PascalRules, SizedStringsKeepTheirLength) {
  RunTable(kShortStrings, std::size(kShortStrings));
  // The two lengths are just outside the range 1 to 255.
  for (const char* bad : {"var s: string[0]; begin end.", "var s: string[256]; begin end."}) {
    SCOPED_TRACE(bad);
    ytktest::ScriptRun r = RunScript(bad);
    EXPECT_FALSE(r.compiled);
    // "var s: string[" takes 14 characters, so column 15 is the length itself: the error must
    // point at the number, not at the variable or the end of the declaration.
    EXPECT_EQ(r.compilePos, "1:15");
  }
}

// The leading blank is accepted and gives 42, the trailing one makes StrToIntDef fall back to -1,
// and the two joined read 42-1.
const Case kStrToInt[] = {
    {"trailing blanks are not a number", "IntToStr(StrToIntDef(' 42', -1)) + IntToStr(StrToIntDef('42 ', -1))", "42-1"},
};

TEST(PascalRules, StrToIntRefusesTrailingBlanks) {
  RunExprTable(kStrToInt, std::size(kStrToInt));
  ytktest::ScriptRun r = RunScript("begin try StrToInt('42 '); except OutRes := ExceptionClassName; end; end.");
  EXPECT_EQ(r.outRes, "EConvertError");
}

// These scripts are statements that use a list L which the test creates around them. Two empty
// items give a lone comma. Setting Sorted puts the items in the order a, b, and Exchange must then
// really swap them, with no sorting afterwards to undo it.
const Case kStringLists[] = {
    {"an empty item between others", "L.Add('a'); L.Add(''); L.Add('b'); OutRes := L.CommaText;", "a,,b"},
    {"two empty items", "L.Add(''); L.Add(''); OutRes := L.CommaText;", ","},
    {"Exchange on a sorted list", "L.Add('b'); L.Add('a'); L.Sorted := True; L.Exchange(0, 1); OutRes := L.CommaText;", "b,a"},
};

TEST(PascalRules, StringListsAsPascal) {
  for (const Case& c : kStringLists) {
    SCOPED_TRACE(c.name);
    // The fragment runs inside try and finally, so L is freed even when a statement raises; the
    // error still reaches run.ok.
    ytktest::ScriptRun r =
        RunScript(std::string("var L: TStringList; begin L := TStringList.Create; try ") + c.script + " finally L.Free; end; end.");
    ASSERT_TRUE(r.compiled) << r.compileMessage;
    EXPECT_TRUE(r.run.ok) << r.run.message;
    EXPECT_EQ(r.outRes, c.outRes);
  }
  // Exchange still checks its indexes.
  ytktest::ScriptRun r = RunScript(
      "var L: TStringList; begin L := TStringList.Create; L.Sorted := True; L.Add('a'); try L.Exchange(0, 1); except OutRes := "
      "ExceptionClassName; end; end.");
  // The list holds one item, so index 1 is just past its end.
  EXPECT_EQ(r.outRes, "EStringListError");
}

struct MemberCase {
  const char* name;
  const char* script;
  // The test searches the whole script for this name with a dot before it and takes the first
  // match. A new case must have no earlier match, and a longer name counts too: ".Ad" is also
  // found in ".Add".
  const char* member;  // where the error is reported (its first occurrence on the last row)
};

// The wizard runs scripts in check-only mode to tell usable ones: these must not compile.
const MemberCase kUnknownMembers[] = {
    {"a method the class does not have", "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Find('x');\nend.", "Find"},
    {"a constructor the class does not have", "begin\n  raise Exception.CreateFmt('%d', [1]);\nend.", "CreateFmt"},
    {"a misspelt method in a routine that is never called",
     "procedure Unused;\nvar L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Ad('x');\nend;\nbegin\nend.", "Ad"},
    {"a misspelt property of the handler's exception",
     "begin\n  try\n  except\n    on E: Exception do OutRes := E.Mesage;\n  end;\nend.", "Mesage"},
    {"on the result of a constructor", "begin\n  TStringList.Create.Ad('x');\nend.", "Ad"},
};

// The expected position is worked out from the script text, so cases carry no row or column to
// keep up to date.
TEST(PascalRules, UnknownMembersOfAKnownClassAreCompileErrors) {
  for (const MemberCase& c : kUnknownMembers) {
    SCOPED_TRACE(c.name);
    ytktest::ScriptRun r = RunScript(c.script);
    EXPECT_FALSE(r.compiled);
    std::string text = c.script;
    // When the member is on the first row, rfind finds no line break and returns npos; adding 1
    // wraps that to 0, the start of the text.
    size_t lineStart = text.rfind('\n', text.find(std::string(".") + c.member)) + 1;
    size_t at = text.find(std::string(".") + c.member) + 1;
    int row = 1;
    for (size_t i = 0; i < at; ++i) row += text[i] == '\n';
    // Rows and columns count from 1. For TStringList.Create.Ad on the second row, the line starts
    // at offset 6 and Ad at offset 27, so the expected position is 2:22.
    EXPECT_EQ(r.compilePos, std::to_string(row) + ":" + std::to_string(at - lineStart + 1)) << r.compileMessage;
    EXPECT_NE(r.compileMessage.find(c.member), std::string::npos) << r.compileMessage;
  }
}

// A routine with a loop and a try block: the shape of the database scripts' recursive walks.
const char* const kSumTo =
    "function SumTo(n: Integer): Integer;\n"
    "var i, k: Integer;\n"
    "begin\n"
    "  Result := 0;\n"
    "  try\n"
    "    k := 0;\n"
    "    for i := 1 to 2 do k := k + i;\n"
    "    if n > 0 then Result := n + SumTo(n - 1);\n"
    "  except\n"
    "    raise;\n"
    "  end;\n"
    "end;\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRequiredDepth = 200;  // sanitizers multiply every frame
#else
// SumTo(n) calls itself down to 0, so this depth means 1001 nested calls, each inside a try block.
constexpr int kRequiredDepth = 1000;
#endif

TEST(PascalRules, RecursionReachesTheRequiredDepthAndEndsInStackOverflow) {
  std::string n = std::to_string(kRequiredDepth);
  ytktest::ScriptRun r = RunScript(std::string(kSumTo) + "begin OutRes := IntToStr(SumTo(" + n + ")); end.");
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  ASSERT_TRUE(r.run.ok) << r.run.errorClass << ": " << r.run.message;
  // The closed form n(n + 1) / 2 gives 500500 for depth 1000 and 20100 for 200, so a lost or
  // repeated call shows up as a wrong sum.
  EXPECT_EQ(r.outRes, std::to_string(int64_t{kRequiredDepth} * (kRequiredDepth + 1) / 2));
  // Past the thread's stack, a clear error the script can catch, not a crash.
  ytktest::ScriptRun deep = RunScript(std::string(kSumTo) +
                                      "begin try SumTo(100000000); except on E: EStackOverflow do OutRes := E.ClassName; end; end.");
  // The overflow starts deep inside the try blocks of SumTo, whose handlers raise it again, so it
  // has to keep its class on the way out to the script's own handler. That handler deals with it,
  // which is why the run must count as ok.
  ASSERT_TRUE(deep.compiled) << deep.compileMessage;
  EXPECT_TRUE(deep.run.ok) << deep.run.message;
  EXPECT_EQ(deep.outRes, "EStackOverflow");
}

}  // namespace
