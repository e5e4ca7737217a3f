// The language: literals, operators, statements, routines, exceptions, objects, arrays.
#include <gtest/gtest.h>

#include "PascalTestUtil.h"
#include "core/text/qText.h"

using ytktest::RunScript;

namespace {

// Each script leaves its answer in OutRes.
const ytktest::ScriptCase kLangCases[] = {
    {"keywords and names ignore case", "BEGIN outres := 'a'; End.", "a"},
    {"three comment forms", "begin { one } (* two *) // three\n OutRes := 'x'; end.", "x"},
    {"doubled apostrophe", "begin OutRes := 'it''s'; end.", "it's"},
    {"character codes joined to literals", "begin OutRes := 'a'#13#10'b'#$41; end.", "a\r\nbA"},
    {"backslashes are literal", "begin OutRes := 'SOFTWARE\\Microsoft\\'; end.", "SOFTWARE\\Microsoft\\"},
    {"hex literal is non-negative 64-bit", "begin OutRes := IntToStr($FFFFFFFF); end.", "4294967295"},
    {"64-bit arithmetic", "begin OutRes := IntToStr(4294967295 + 1); end.", "4294967296"},
    {"float literal", "begin OutRes := FloatToStr(4.43); end.", "4.43"},
    {"float comparison with integer", "begin if 4.43 >= 4.4 then OutRes := 'y'; end.", "y"},
    {"exponent literal", "begin OutRes := FloatToStr(1E3 + 0.5); end.", "1000.5"},
    {"div and mod truncate toward zero", "begin OutRes := IntToStr(-7 div 2) + ',' + IntToStr(-7 mod 2); end.", "-3,-1"},
    {"slash gives a double", "begin OutRes := FloatToStr(7 / 2); end.", "3.5"},
    {"bit operators on integers",
     "begin OutRes := IntToStr(5 and 3) + IntToStr(5 or 3) + IntToStr(5 xor 3) + ',' + IntToStr(1 shl 40) + ',' + "
     "IntToStr($F0 shr 4); end.",
     "176,1099511627776,15"},
    {"not of an integer is bitwise", "begin OutRes := IntToStr(not 0); end.", "-1"},
    {"precedence", "begin OutRes := IntToStr(2 + 3 * 4 - -1); end.", "15"},
    {"string comparison is by bytes and case-sensitive",
     "begin if ('abc' <> 'ABC') and ('a' < 'b') and ('ab' < 'b') then OutRes := 'ok'; end.", "ok"},
    {"numeric string converts in arithmetic", "begin OutRes := IntToStr('5' + 3); end.", "8"},
    {"string plus string concatenates", "begin OutRes := '5' + '3'; end.", "53"},
    {"short-circuit and keeps nil safe",
     "var L: TStringList; begin L := nil; if (L <> nil) and (L.Count > 0) then OutRes := 'bad' else OutRes := 'ok'; end.",
     "ok"},
    {"short-circuit or", "var L: TStringList; begin if (L = nil) or (L.Count = 0) then OutRes := 'ok'; end.", "ok"},
    {"sets and in",
     "begin if (3 in [1..5]) and not (7 in [1, 2]) and ('c' in ['a'..'z']) and (mbNo in [mbYes, mbNo]) then OutRes := 'ok'; "
     "end.",
     "ok"},
    {"set arithmetic", "var S: TMsgDlgButtons; begin S := [1, 2] + [3] - [1]; if (S = [2, 3]) and ([2] <= S) then OutRes := 'ok'; end.",
     "ok"},
    {"else-if chain",
     "var a: string; begin a := 'SUPERFIX'; if a = 'FIX' then OutRes := '1' else if a = 'SUPERFIX' then begin OutRes := '2'; "
     "end else OutRes := '3'; end.",
     "2"},
    {"case with lists, ranges and else",
     "var i: integer; begin for i := 0 to 6 do case i of 0: OutRes := OutRes + 'z'; 1, 2: OutRes := OutRes + 'a'; 3..4: "
     "OutRes := OutRes + 'b'; else OutRes := OutRes + 'e'; end; end.",
     "zaabbee"},
    {"case on strings", "begin case 'two' of 'one': OutRes := '1'; 'two': OutRes := '2'; end; end.", "2"},
    {"for downto", "var i: integer; begin for i := 3 downto 1 do OutRes := OutRes + IntToStr(i); end.", "321"},
    {"for reads text bounds of an integer counter as numbers",
     "var i: integer; s: string; begin s := '3'; for i := 1 to s do OutRes := OutRes + IntToStr(i); end.", "123"},
    {"for with empty range runs nothing", "var i: integer; begin for i := 3 to 1 do OutRes := 'bad'; end.", ""},
    {"while with break and continue",
     "var i: integer; begin i := 0; while true do begin Inc(i); if i = 2 then continue; if i > 4 then break; OutRes := "
     "OutRes + IntToStr(i); end; end.",
     "134"},
    {"repeat until", "var i: integer; begin i := 0; repeat i := i + 1; OutRes := OutRes + 'x'; until i >= 3; end.", "xxx"},
    {"continue in repeat checks the condition",
     "var i: integer; begin i := 0; repeat Inc(i); if i < 3 then continue; OutRes := IntToStr(i); until i >= 3; end.", "3"},
    {"recursive function with 64-bit result",
     "function Fact(n: integer): integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end; begin OutRes := "
     "IntToStr(Fact(20)); end.",
     "2432902008176640000"},
    {"assignment to the function name",
     "function Check: integer; begin Check := 5; end; begin OutRes := IntToStr(Check); end.", "5"},
    {"parameterless call without parentheses",
     "function Fix64: integer; begin Result := 7; end; begin OutRes := IntToStr(Fix64); end.", "7"},
    {"default parameters", "function F(a: integer; b: integer = 10): integer; begin Result := a + b; end; begin OutRes := "
                           "IntToStr(F(1)) + ',' + IntToStr(F(1, 2)); end.",
     "11,3"},
    {"var parameters write back",
     "procedure Swap(var a, b: string); var t: string; begin t := a; a := b; b := t; end; var x, y: string; begin x := '1'; y "
     ":= '2'; Swap(x, y); OutRes := x + y; end.",
     "21"},
    {"var parameter into an array element",
     "procedure Bump(var n: integer); begin n := n + 1; end; var a: array[1..3] of integer; begin a[2] := 5; Bump(a[2]); OutRes "
     ":= IntToStr(a[2]); end.",
     "6"},
    {"nested routine reaches the outer locals",
     "function Outer: string; var s: string; procedure Add(x: string); begin s := s + x; end; begin s := ''; Add('a'); Add('b'); "
     "Result := s; end; begin OutRes := Outer; end.",
     "ab"},
    {"forward declaration",
     "function IsEven(n: integer): boolean; forward; function IsOdd(n: integer): boolean; begin if n = 0 then Result := false "
     "else Result := IsEven(n - 1); end; function IsEven(n: integer): boolean; begin if n = 0 then Result := true else Result "
     ":= IsOdd(n - 1); end; begin if IsEven(10) then OutRes := 'even'; end.",
     "even"},
    {"exit leaves the function with its result",
     "function F: integer; begin Result := 1; exit; Result := 2; end; begin OutRes := IntToStr(F); end.", "1"},
    {"exit with a value", "function F: string; begin Exit('v'); end; begin OutRes := F; end.", "v"},
    {"exit in the main block", "begin OutRes := 'a'; exit; OutRes := 'b'; end.", "a"},
    {"empty statements before end", "begin ;;OutRes := 'x';; end.", "x"},
    {"try except catches a run-time error",
     "var i: integer; begin i := 0; try OutRes := IntToStr(1 div i); except OutRes := 'caught: ' + ExceptionMessage; end; end.",
     "caught: Division by zero"},
    {"on E: class do with message",
     "begin try StrToInt('xy'); except on E: EConvertError do OutRes := E.ClassName + ':' + E.Message; end; end.",
     "EConvertError:'xy' is not a valid integer value"},
    {"handler order picks the first match",
     "begin try raise Exception.Create('boom'); except on E: EConvertError do OutRes := 'wrong'; on E: Exception do OutRes := "
     "E.Message; end; end.",
     "boom"},
    {"unmatched handler lets the error pass to the outer try",
     "begin try try RaiseException('inner'); except on E: EConvertError do OutRes := 'wrong'; end; except OutRes := 'outer:' + "
     "ExceptionMessage; end; end.",
     "outer:inner"},
    {"re-raise",
     "begin try try raise Exception.Create('x'); except OutRes := 'a'; raise; end; except OutRes := OutRes + 'b'; end; end.",
     "ab"},
    {"finally runs on error and exit",
     "procedure P; begin try exit; finally OutRes := OutRes + 'f'; end; end; begin P; try try RaiseException('e'); finally "
     "OutRes := OutRes + 'g'; end; except OutRes := OutRes + 'h'; end; end.",
     "fgh"},
    {"finally runs on break",
     "var i: integer; begin for i := 1 to 3 do try if i = 2 then break; finally OutRes := OutRes + IntToStr(i); end; end.", "12"},
    {"with on a created list",
     "begin with TStringList.Create do try Add('a'); Add('b'); OutRes := IntToStr(Count) + Strings[1]; finally Free; end; end.",
     "2b"},
    {"is and as",
     "var L: TStringList; O: TObject; begin L := TStringList.Create; O := L; if (O is TStrings) and not (O is Exception) then "
     "OutRes := IntToStr((O as TStringList).Count); L.Free; end.",
     "0"},
    {"static array with low bound",
     "var a: array[1..3] of integer; i: integer; begin for i := 1 to 3 do a[i] := i * i; OutRes := IntToStr(a[1] + a[3]) + ',' + "
     "IntToStr(Low(a)) + IntToStr(High(a)); end.",
     "10,13"},
    {"dynamic array and SetLength",
     "var a: array of string; begin SetLength(a, 2); a[0] := 'x'; a[1] := 'y'; SetLength(a, 3); OutRes := a[0] + a[1] + a[2] + "
     "IntToStr(Length(a)); end.",
     "xy3"},
    {"arrays assign by value",
     "var a, b: array[0..1] of integer; begin a[0] := 1; b := a; b[0] := 9; OutRes := IntToStr(a[0]) + IntToStr(b[0]); end.",
     "19"},
    {"two-dimensional array",
     "var m: array[1..2, 1..2] of integer; begin m[1, 2] := 3; m[2][1] := 4; OutRes := IntToStr(m[1][2] + m[2, 1]); end.", "7"},
    {"string indexing is 1-based and writable",
     "var s: string; begin s := 'abc'; s[2] := 'X'; OutRes := s + s[1] + s[3]; end.", "aXcac"},
    {"Unassigned reads as 0 and empty", "var v: Variant; begin OutRes := IntToStr(v + 1) + VarToStr(v) + '|'; end.", "1|"},
    {"Null and Unassigned are told apart",
     "var v: Variant; begin if VarIsEmpty(v) then OutRes := 'e'; v := Null; if VarIsNull(v) then OutRes := OutRes + 'n'; end.",
     "en"},
    {"typed variable converts on assignment", "var i: integer; s: string; begin i := '12'; s := 34; OutRes := IntToStr(i + 1) + s; end.",
     "1334"},
    {"const, typed const and enumeration types",
     "type TColor = (cRed, cGreen, cBlue); const N = 2 * 3; S: string = 'k'; var c: TColor; begin c := cBlue; OutRes := "
     "IntToStr(N) + S + IntToStr(c); end.",
     "6k2"},
    {"global variable initialiser", "var g: integer = 41; begin OutRes := IntToStr(g + 1); end.", "42"},
    {"date-times", "begin OutRes := FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2014, 2, 23) + EncodeTime(13, 5, 0, 0)); end.",
     "2014-02-23 13:05"},
    {"type casts", "begin OutRes := IntToStr(Byte(300)) + Char(65) + IntToStr(Integer($FFFFFFFF)); end.", "44A-1"},
    {"text after the final end. is ignored", "begin OutRes := 'a'; end. this is not Pascal", "a"},
};

// The row count comes from the array itself, so a new case needs only its row. Some answers join
// several results: 5 and 3 is 1, or is 7, xor is 6, which reads 176, followed by 1 shl 40 as
// 1099511627776, which needs 64 bits. In the break case the finally block adds '1' and then '2'
// before the loop is left, hence 12. In the static array case 1 + 9 gives 10, and the bounds 1 and
// 3 follow as 13.
TEST(PascalLanguage, ScriptsLeaveTheirAnswerInOutRes) { ytktest::ExpectScriptCases(kLangCases, std::size(kLangCases)); }

// Covers two things at once: upper-casing must know Cyrillic letters, and Length must count one
// byte for each of them.
TEST(PascalLanguage, CyrillicTextsAreBytesAndFoldByTheCodePage) {
  // The source literal is converted first because scripts are held in the one-byte code page.
  // There 'ДА' has two bytes; left in UTF-8 it would have four, and Length would answer 4.
  std::string script = ytk::ToAnsi("begin if AnsiUpperCase('привет') = 'ПРИВЕТ' then OutRes := IntToStr(Length('ДА')); end.");
  ytktest::ScriptRun r = RunScript(script);
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  // An empty answer means the upper-case comparison failed, any other number means the text was
  // not in one byte per letter.
  EXPECT_EQ(r.outRes, "2");
}

// One script that must not compile, with the place and the wording of its error. The name appears
// only in the trace of a failure.
struct ErrorCase {
  const char* name;
  const char* script;
  // Row and column, both counted from 1. A tab is one column, so break after a tab on row 2 is
  // reported at 2:2, and CR LF ends a single row.
  const char* pos;
  const char* message;  // a part of the message
};

// The position depends on the kind of error. An unterminated string or comment is reported where
// it opens, a wrong argument where the argument starts, and too few arguments at the routine's
// name. A missing semicolon is noticed only at the next statement, on row 4 for an assignment on
// row 3. A missing final dot lies just past the end: the text has 24 characters, so the column is
// 25. Sixteen hex digits F exceed the largest signed 64-bit value and are refused, while the
// eight-digit literal in the cases above is accepted.
const ErrorCase kCompileErrors[] = {
    {"undeclared identifier at row 3 col 5", "begin\n  OutRes := '';\n    foo;\nend.", "3:5", "Undeclared identifier: 'foo'"},
    {"missing semicolon reported at the next statement", "var a, b: integer;\nbegin\n a := 1\n b := 2;\nend.", "4:2", "';' expected"},
    {"unterminated string", "begin OutRes := 'abc; end.", "1:17", "Unterminated string"},
    {"unterminated comment", "begin { x\n end.", "1:7", "Unterminated comment"},
    {"missing final dot", "begin OutRes := 'a'; end", "1:25", "'.' expected"},
    {"too many arguments", "begin\n OutRes := IntToStr(1, 2); end.", "2:12", "Too many actual parameters"},
    {"too few arguments", "begin OutRes := Copy; end.", "1:17", "Not enough actual parameters"},
    {"var argument needs a variable", "begin Inc(5); end.", "1:11", "Variable required"},
    {"break outside a loop", "begin\n\tbreak; end.", "2:2", "Break outside a loop"},
    {"procedure used as a value", "procedure P; begin end; begin OutRes := P; end.", "1:41", "Procedure has no value"},
    {"constant cannot be assigned", "begin True := 1; end.", "1:7", "Left side cannot be assigned to"},
    {"expression where a statement belongs", "var a: integer; begin a; end.", "1:23", "Statement expected"},
    {"redeclared identifier", "var a: integer; a: string; begin end.", "1:17", "redeclared"},
    {"unknown type", "var a: TNoSuchType; begin end.", "1:8", "Undeclared identifier: 'TNoSuchType'"},
    {"unsatisfied forward", "procedure P; forward; begin end.", "1:1", "Unsatisfied forward"},
    {"illegal character", "begin OutRes := ?; end.", "1:17", "Illegal character"},
    {"number glued to a name", "begin OutRes := 12ab; end.", "1:17", "Invalid number"},
    {"hex literal beyond 63 bits", "begin OutRes := IntToStr($FFFFFFFFFFFFFFFF); end.", "1:26", "too large"},
    {"character code out of range", "begin OutRes := #300; end.", "1:17", "out of range"},
    {"array bound that is no number", "type TA = array[1..#3] of integer; begin end.", "1:11", "not a valid integer"},
    {"default that does not convert", "procedure P(X: integer = 'abc'); begin end; begin end.", "1:26", "not a valid integer"},
    {"records are refused", "type R = record end; begin end.", "1:10", "not supported"},
    {"unknown member of a known class", "var L: TStringList; begin L := TStringList.Create; L.NoSuch; end.", "1:54",
     "Undeclared identifier: 'NoSuch'"},
    {"undeclared identifier after CR LF rows", "begin\r\n\r\n  x := 1;\r\nend.", "3:3", "Undeclared identifier: 'x'"},
};

TEST(PascalLanguage, CompileErrorsGiveMessageAndExactPosition) {
  // All checks in this loop are expectations, so one wrong row does not hide the ones after it.
  for (const ErrorCase& c : kCompileErrors) {
    SCOPED_TRACE(c.name);
    // No interpreter is passed in, so names declared by one row cannot be found by the next.
    ytktest::ScriptRun r = RunScript(c.script);
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.compilePos, c.pos) << r.compileMessage;
    // Looks for a part of the message, which leaves its remaining wording free to change; the
    // position above must match exactly.
    EXPECT_NE(r.compileMessage.find(c.message), std::string::npos) << r.compileMessage;
  }
}

// One script that compiles but fails while running, with the class and position of the error
// nobody caught.
struct RuntimeErrorCase {
  const char* name;
  const char* script;
  // The class name a script would use in an 'on E: ... do' handler to catch the same error.
  const char* errorClass;
  // Names the statement that was running, not the expression inside it that failed.
  const char* pos;
};

// A division inside an assignment is reported at 4:3, where OutRes stands, and not at the div.
// When a routine fails, the innermost statement counts: 3:3 inside P, not the call on row 6. In
// the last row L is a Variant, so the missing member comes to light only during the run, at the
// start of the statement in column 48; the typed variable of the compile table gives a compile
// error at the member's own name instead.
const RuntimeErrorCase kRuntimeErrors[] = {
    {"division by zero", "var i: integer;\nbegin\n  i := 0;\n  OutRes := IntToStr(10 div i);\nend.", "EDivByZero", "4:3"},
    {"conversion", "begin\n  OutRes := IntToStr(StrToInt('x'));\nend.", "EConvertError", "2:3"},
    {"nil object", "var L: TStringList;\nbegin\n  L.Add('a');\nend.", "EAccessViolation", "3:3"},
    {"freed object", "var L: TStringList;\nbegin L := TStringList.Create; L.Free;\n L.Add('a'); end.", "EAccessViolation", "3:2"},
    {"array bounds", "var a: array[1..2] of integer;\nbegin a[3] := 1; end.", "ERangeError", "2:7"},
    {"string index", "var s: string;\nbegin s := 'ab'; OutRes := s[0]; end.", "ERangeError", "2:18"},
    {"list index", "begin with TStringList.Create do\n  OutRes := Strings[0]; end.", "EStringListError", "2:3"},
    {"raised in a routine reports the inner statement",
     "procedure P;\nbegin\n  RaiseException('x');\nend;\nbegin\n  P;\nend.", "Exception", "3:3"},
    {"unknown member of an object whose class only the run knows",
     "var L: Variant; begin L := TStringList.Create; L.NoSuch; end.", "Exception", "1:48"},
};

TEST(PascalLanguage, UncaughtRunTimeErrorsEndTheRunWithClassAndPosition) {
  for (const RuntimeErrorCase& c : kRuntimeErrors) {
    SCOPED_TRACE(c.name);
    ytktest::ScriptRun r = RunScript(c.script);
    // The script has to compile, or the run fields below would say nothing about a run-time error.
    // This ASSERT ends the whole test, so the rows after it are not tried.
    ASSERT_TRUE(r.compiled) << r.compileMessage << " " << r.compilePos;
    EXPECT_FALSE(r.run.ok);
    // An uncaught error is not an abort; that flag is kept for step limits, stop requests and
    // silent aborts.
    EXPECT_FALSE(r.run.aborted);
    // The message is printed on failure because the generic class Exception alone would not tell
    // which error really occurred.
    EXPECT_EQ(r.run.errorClass, c.errorClass) << r.run.message;
    EXPECT_EQ(r.run.position, c.pos) << r.run.message;
    EXPECT_FALSE(r.run.message.empty());
  }
}

TEST(PascalLanguage, ReadOnlyPropertyCannotBeWritten) {
  // The class of L is known to the compiler, yet the assignment to Count compiles; that the
  // property cannot be written is checked only when the statement runs. An unknown member on the
  // same kind of variable already fails to compile.
  ytktest::ScriptRun r = RunScript("var L: TStringList; begin L := TStringList.Create; L.Count := 3; end.");
  ASSERT_TRUE(r.compiled);
  EXPECT_FALSE(r.run.ok);
  EXPECT_NE(r.run.message.find("read-only"), std::string::npos) << r.run.message;
}

}  // namespace
