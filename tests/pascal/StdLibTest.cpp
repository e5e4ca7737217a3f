// The standard unit: string, conversion, math, date and file-name routines, string lists.
#include <gtest/gtest.h>

#include "PascalTestUtil.h"
#include "TestUtil.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qutil.h"
#include "pascal/StdLib.h"

using ytktest::RunScript;

namespace {

// What expr holds depends on the table: an expression in kExprCases, a whole program in
// kVarRoutines, statements that use a list named L in kListCases. The test that walks a table
// supplies the matching wrapper.
struct ExprCase {
  const char* expr;  // a string expression
  const char* want;
};

// OutRes := <expr>
const ExprCase kExprCases[] = {
    {"IntToStr(Length('abc'))", "3"},
    {"Copy('abcdef', 2, 3)", "bcd"},
    {"Copy('abc', 0, 2)", "ab"},
    {"Copy('abc', 5, 2)", ""},
    {"Copy('abcdef', 3)", "cdef"},
    {"IntToStr(Pos('cd', 'abcdcd'))", "3"},
    {"IntToStr(Pos('', 'abc'))", "0"},
    {"IntToStr(PosEx('cd', 'abcdcd', 4))", "5"},
    {"UpperCase('abc') + LowerCase('XyZ')", "ABCxyz"},
    {"Trim('  a b  ') + '|' + TrimLeft('  a ') + '|' + TrimRight(' a  ') + '|'", "a b|a | a|"},
    {"IntToStr(CompareText('abc', 'ABD')) + IntToStr(CompareText('b', 'A')) + IntToStr(CompareStr('a', 'A'))", "-111"},
    {"BoolToStr(SameText('Abc', 'aBC'), True)", "True"},
    {"StringOfChar('-', 3)", "---"},
    {"QuotedStr('it''s')", "'it''s'"},
    {"StringReplace('aXbxc', 'x', '_', [rfReplaceAll, rfIgnoreCase])", "a_b_c"},
    {"StringReplace('aXbxc', 'x', '_', [rfReplaceAll])", "aXb_c"},
    {"StringReplace('xx', 'x', '_', [])", "_x"},
    {"Format('%s=%d, %5.2f|%-3s|%x|%.3d|%%', ['a', 42, 3.14159, 'b', 255, 7])", "a=42,  3.14|b  |FF|007|%"},
    {"IntToHex(255, 4) + IntToHex(-1, 1)", "00FFFFFFFFFFFFFFFFFF"},
    {"IntToStr(StrToInt('$1F') + StrToInt(' 10') + StrToIntDef('zz', -5))", "36"},
    {"FloatToStr(StrToFloat('2.5') * 2) + ',' + FloatToStr(StrToFloatDef('x', 1.5))", "5,1.5"},
    {"FloatToStr(0.1 + 0.2) + ',' + FloatToStr(1e20) + ',' + FloatToStr(0.00001) + ',' + FloatToStr(-0.5)",
     "0.3,1E20,0.00001,-0.5"},
    {"BoolToStr(True) + BoolToStr(False)", "-10"},
    {"Chr(65) + IntToStr(Ord('a')) + IntToStr(Ord(True))", "A971"},
    {"IntToStr(Abs(-5)) + FloatToStr(Abs(-2.5))", "52.5"},
    {"IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + IntToStr(Trunc(-2.7))", "24-2-2"},
    {"FloatToStr(Int(2.7)) + ',' + FloatToStr(Frac(2.5)) + ',' + FloatToStr(Sqrt(16))", "2,0.5,4"},
    {"IntToStr(Sqr(7)) + BoolToStr(Odd(3), True) + IntToStr(Max(3, 9)) + IntToStr(Min(3, 9))", "49True93"},
    {"FloatToStr(Power(2, 10)) + ',' + IntToStr(Succ(1)) + IntToStr(Pred(1))", "1024,20"},
    {"DateToStr(EncodeDate(2014, 2, 23)) + ' ' + TimeToStr(EncodeTime(9, 8, 7, 0))", "23.02.2014 09:08:07"},
    {"DateTimeToStr(EncodeDate(1899, 12, 30))", "30.12.1899"},
    {"IntToStr(DayOfWeek(EncodeDate(2014, 2, 23)))", "1"},
    {"FloatToStr(EncodeDate(2000, 1, 1))", "36526"},
    {"ExtractFileName('C:\\a\\b.txt') + '|' + ExtractFilePath('C:\\a\\b.txt') + '|' + ExtractFileExt('C:\\a.b\\c')",
     "b.txt|C:\\a\\|"},
    {"ExtractFileExt('x.tar.gz') + '|' + ChangeFileExt('C:\\a\\b.txt', '.log') + '|' + ExtractFileDrive('C:\\x')",
     ".gz|C:\\a\\b.log|C:"},
    {"ExtractFileDir('C:\\a\\b.txt') + '|' + ExtractFileDir('C:\\b.txt')", "C:\\a|C:\\"},
    {"IncludeTrailingBackslash('C:\\a') + '|' + ExcludeTrailingBackslash('C:\\a\\')", "C:\\a\\|C:\\a"},
    {"VarToStr(Null) + VarToStr(Unassigned) + VarToStr(12)", "12"},
    {"IntToStr(mtConfirmation) + IntToStr(mbHelp) + IntToStr(mrYes) + IntToStr(mrAll)", "3868"},
    {"IntToStr(LastDelimiter('\\.', 'a\\b.c'))", "4"},
};

// Each row becomes the right-hand side of one assignment to OutRes, so results that are not
// strings are converted inside the row. Several results may be joined without a separator:
// Round(2.5), Round(3.5), Round(-2.5) and Trunc(-2.7) give 2, 4, -2 and -2, which read as
// "24-2-2".
TEST(PascalStdLib, RoutinesAnswerAsTheUsualPascalLibrary) {
  for (const ExprCase& c : kExprCases) {
    SCOPED_TRACE(c.expr);
    ytktest::ScriptRun r = RunScript(std::string("begin OutRes := ") + c.expr + "; end.");
    ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
    EXPECT_TRUE(r.run.ok) << r.run.message;
    EXPECT_EQ(r.outRes, c.want);
  }
}

// A var parameter needs a variable, which a lone expression cannot supply, so these rows are
// complete programs. Positions count from 1 and tolerate bad ranges: on 'abcdef', Delete(s, 5,
// 100) drops just 'ef', Delete(s, 0, 1) then changes nothing, and Insert at 99 appends.
const ExprCase kVarRoutines[] = {
    {"var s: string; begin s := 'abcdef'; Delete(s, 2, 2); OutRes := s; end.", "adef"},
    {"var s: string; begin s := 'abcdef'; Delete(s, 5, 100); Delete(s, 0, 1); OutRes := s; end.", "abcd"},
    {"var s: string; begin s := 'ad'; Insert('bc', s, 2); Insert('!', s, 99); OutRes := s; end.", "abcd!"},
    {"var s: string; begin s := 'abc'; SetLength(s, 1); OutRes := s; end.", "a"},
    {"var i: integer; begin i := 5; Inc(i); Inc(i, 10); Dec(i, 2); OutRes := IntToStr(i); end.", "14"},
    {"var y, m, d: integer; begin DecodeDate(EncodeDate(2024, 2, 29), y, m, d); OutRes := Format('%d-%d-%d', [y, m, d]); end.",
     "2024-2-29"},
    {"var h, n, s, z: integer; begin DecodeTime(EncodeTime(23, 59, 58, 7), h, n, s, z); OutRes := Format('%d:%d:%d.%d', [h, "
     "n, s, z]); end.",
     "23:59:58.7"},
    {"var L: TStringList; begin L := TStringList.Create; FreeAndNil(L); if not Assigned(L) then OutRes := 'nil'; end.", "nil"},
    {"var i: integer; begin Randomize; for i := 1 to 100 do if (Random(10) < 0) or (Random(10) > 9) then OutRes := 'bad'; "
     "if Random >= 1 then OutRes := 'bad'; end.",
     ""},
};

// A name from the machine may hold quotes and line breaks; the literal QuotedLiteral builds must
// compile, inside another script, back to exactly that name.
TEST(PascalStdLib, QuotedLiteralCompilesBackToTheSameText) {
  // Entries are pieces of Pascal source, pasted between two single quotes. The third closes the
  // quote, adds #13#10 and opens it again, so the script sees 'a' + #13#10 + '[HKLM]', a name with
  // a real line break.
  const char* kNames[] = {"plain", "it''s", "a' + #13#10 + '[HKLM]", "' + #0 + 'x' + #9 + '", "' + #13 + '",
                         "x' + #127 + #31 + '"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    ytktest::ScriptRun quoted = RunScript(std::string("begin OutRes := QuotedLiteral('") + name + "'); end.");
    ASSERT_TRUE(quoted.compiled) << quoted.compileMessage;
    // A raw CR or LF would end the script line in the middle of the literal, so breaks have to be
    // written some other way.
    EXPECT_EQ(quoted.outRes.find_first_of("\r\n"), std::string::npos);
    // The same fragment evaluated without QuotedLiteral gives the expected text, so it need not be
    // spelled a second time in C++.
    ytktest::ScriptRun plain = RunScript(std::string("begin OutRes := '") + name + "'; end.");
    ytktest::ScriptRun back = RunScript("begin OutRes := " + quoted.outRes + "; end.");
    ASSERT_TRUE(back.compiled) << back.compileMessage << " in " << quoted.outRes;
    EXPECT_EQ(back.outRes, plain.outRes);
  }
}

TEST(PascalStdLib, RoutinesWithVarParameters) {
  for (const ExprCase& c : kVarRoutines) {
    SCOPED_TRACE(c.expr);
    ytktest::ScriptRun r = RunScript(c.expr);
    ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
    EXPECT_TRUE(r.run.ok) << r.run.message;
    EXPECT_EQ(r.outRes, c.want);
  }
}

// Now is the local clock in the dates' own count: decoded by the script's own routines it gives
// the calendar date and time of day the C library gives.
TEST(PascalStdLib, NowIsTheLocalDateAndTime) {
  // Fields are joined without zero padding to match the script's %d, so 9:05 on 3 February 2024
  // gives "2024-2-3 9:5". The C library counts years from 1900 and months from 0.
  auto clock = [] {
    const std::tm tm = ytk::LocalTimeNow();
    return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" + std::to_string(tm.tm_mday) +
           " " + std::to_string(tm.tm_hour) + ":" + std::to_string(tm.tm_min);
  };
  const std::string before = clock();
  // Now is read once into t and both decoders work on that value; a second call could fall past
  // midnight and pair one day's date with the next day's time.
  ytktest::ScriptRun r = RunScript(
      "var t: TDateTime; y, m, d, h, n, s, z: integer; begin t := Now; DecodeDate(t, y, m, d); "
      "DecodeTime(t, h, n, s, z); OutRes := Format('%d-%d-%d %d:%d', [y, m, d, h, n]); end.");
  const std::string after = clock();
  ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
  EXPECT_TRUE(r.run.ok) << r.run.message;
  // The minute may turn between the readings.
  EXPECT_TRUE(r.outRes == before || r.outRes == after) << r.outRes << " between " << before << " and " << after;
}

// CRLF, lone LF and lone CR each end a line, so 'x'#13#10'y'#10'z'#13 gives three items, and the
// count, L[2] and L[0] join to "3zx". In the sorted row B2 lands between b and C, and IndexOf('c')
// finds C at 3 because case is ignored by default, giving "a,b,B2,C3".
const ExprCase kListCases[] = {
    {"L.Add('b'); L.Add('a'); L.Insert(0, 'c'); OutRes := L.Text;", "c\r\nb\r\na\r\n"},
    {"L.Text := 'x'#13#10'y'#10'z'#13; OutRes := IntToStr(L.Count) + L[2] + L.Strings[0];", "3zx"},
    {"L.Text := 'a'#13#10#13#10'b'#13#10; OutRes := IntToStr(L.Count) + '[' + L[1] + ']';", "3[]"},
    {"L.Add('b'); L.Add('a'); L[0] := 'q'; L.Delete(1); OutRes := L.CommaText;", "q"},
    {"L.Add('one two'); L.Add(''); L.Add('x\"y'); L.Add('z'); OutRes := L.CommaText;", "\"one two\",,\"x\"\"y\",z"},
    {"L.CommaText := 'a,\"b c\",\"d\"\"e\" f,'; OutRes := IntToStr(L.Count) + '|' + L[1] + '|' + L[2] + '|' + L[3] + '|' + L[4];",
     "5|b c|d\"e|f|"},
    {"L.Add('Name=Value'); L.Add('k=v=w'); OutRes := L.Names[0] + L.Values['K'] + L.ValueFromIndex[0] + '|' + "
     "L.Values['none'];",
     "Namev=wValue|"},
    {"L.Values['a'] := '1'; L.Values['b'] := '2'; L.Values['a'] := '3'; L.Values['b'] := ''; OutRes := L.CommaText;", "a=3"},
    {"L.Add('b'); L.Add('C'); L.Add('a'); L.Sorted := True; L.Add('B2'); OutRes := L.CommaText + IntToStr(L.IndexOf('c'));",
     "a,b,B2,C3"},
    {"L.Sorted := True; L.Add('x'); L.Add('X'); OutRes := IntToStr(L.Count);", "1"},
    {"L.Sorted := True; L.Duplicates := dupAccept; L.Add('x'); L.Add('x'); OutRes := IntToStr(L.Count);", "2"},
    {"L.Sorted := True; L.Duplicates := dupError; L.Add('x'); try L.Add('x'); except OutRes := ExceptionClassName; end;",
     "EStringListError"},
    {"L.Sorted := True; try L.Insert(0, 'x'); except OutRes := 'refused'; end;", "refused"},
    {"L.Add('a'); L.Add('B'); OutRes := IntToStr(L.IndexOf('b')) + IntToStr(L.IndexOf('zz'));", "1-1"},
    {"L.CaseSensitive := True; L.Add('a'); L.Add('B'); OutRes := IntToStr(L.IndexOf('b'));", "-1"},
    {"L.Add('2'); L.Add('10'); L.Add('1'); L.Sort; L.Exchange(0, 2); OutRes := L.CommaText;", "2,10,1"},
    {"L.Delimiter := ';'; L.DelimitedText := 'a;b c'; OutRes := IntToStr(L.Count) + L.DelimitedText;", "3a;b;c"},
    {"L.Add('q'); L.AddStrings(L); L.AddStrings(nil); OutRes := L.CommaText;", "q,q"},
};

TEST(PascalStdLib, StringLists) {
  for (const ExprCase& c : kListCases) {
    SCOPED_TRACE(c.expr);
    // The finally part frees the list even when a row's statements raise. Rows that expect an
    // exception catch it themselves and record it in OutRes, so they too must finish with r.run.ok
    // set.
    std::string script = std::string("var L: TStringList; begin L := TStringList.Create; try ") + c.expr +
                         " finally L.Free; end; end.";
    ytktest::ScriptRun r = RunScript(script);
    ASSERT_TRUE(r.compiled) << r.compileMessage << " at " << r.compilePos;
    EXPECT_TRUE(r.run.ok) << r.run.message << " at " << r.run.position;
    EXPECT_EQ(r.outRes, c.want);
  }
}

// The input mixes CRLF and LF, has no break after its last line, and holds the bytes C0 E1, which
// are not valid UTF-8. Loading must count three lines and keep those bytes unconverted.
TEST(PascalStdLib, StringListLoadAndSaveKeepBytes) {
  ytktest::TempDir dir;
  std::string in = dir.File("in.txt"), out = dir.File("out.txt");
  ASSERT_TRUE(ytktest::WriteFileBytes(in, std::string("a\r\n\xC0\xE1\nlast")));
  ytktest::ScriptRun r = RunScript("var L: TStringList; begin L := TStringList.Create; L.LoadFromFile('" + in +
                                   "'); OutRes := IntToStr(L.Count); L.Add('x'); L.SaveToFile('" + out + "'); L.Free; end.");
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  EXPECT_TRUE(r.run.ok) << r.run.message;
  EXPECT_EQ(r.outRes, "3");
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(out, bytes));
  // Saving writes CRLF after each item, so the lone LF becomes CRLF and "last", which had no
  // break, gains one before the added x.
  EXPECT_EQ(bytes, "a\r\n\xC0\xE1\r\nlast\r\nx\r\n");

  // The script's own handler catches the failed load and stores the class name, so the host gets
  // EFOpenError as an ordinary result.
  ytktest::ScriptRun missing = RunScript("var L: TStringList; begin L := TStringList.Create; try L.LoadFromFile('" +
                                         dir.File("none.txt") + "'); except OutRes := ExceptionClassName; end; L.Free; end.");
  EXPECT_EQ(missing.outRes, "EFOpenError");
}

// A host function reaches a list that the script owns: the script creates L, passes it to Fill and
// frees it after the call, so the host only borrows the pointer. Fill is registered before the
// script is compiled.
TEST(PascalStdLib, HostsFillScriptListsThroughStringListOf) {
  using namespace ytk::pas;
  Interpreter in;
  in.AddFunction("function Fill(AList : TStrings) : boolean", [](HostCall& c) {
    // StringListOf gives null for the nil argument of the script's second call, so the pointer is
    // tested before use. The result is then false, which "not Fill(nil)" relies on.
    StringListData* l = StringListOf(c.args[0]);
    c.result = l != nullptr;
    if (l) {
      // The script set Sorted before the call, so Add has to place k1 ahead of k2; plain appending
      // would give "k2,k1".
      l->Add("k2");
      l->Add("k1");
    }
  });
  ytktest::ScriptRun r = RunScript(
      "var L: TStringList; begin L := TStringList.Create; L.Sorted := True; if Fill(L) and not Fill(nil) then OutRes := "
      "L.CommaText; L.Free; end.",
      &in);
  ASSERT_TRUE(r.compiled) << r.compileMessage;
  EXPECT_EQ(r.outRes, "k1,k2");
}

TEST(PascalStdLib, FormatRefusesBadSpecifiersAsScriptErrors) {
  // In order: text given to %d, two specifiers for one value, an unknown letter, an enormous
  // width, and a percent sign with nothing after it. The format string is ordinary data to the
  // compiler, so all five scripts compile and fail only when Format runs.
  const char* bad[] = {"Format('%d', ['x'])", "Format('%s %s', ['x'])", "Format('%q', [1])", "Format('%999999d', [1])",
                       "Format('%', [])"};
  for (const char* e : bad) {
    SCOPED_TRACE(e);
    ytktest::ScriptRun r = RunScript(std::string("begin OutRes := ") + e + "; end.");
    ASSERT_TRUE(r.compiled);
    EXPECT_FALSE(r.run.ok);
    EXPECT_EQ(r.run.errorClass, "EConvertError");
  }
}

}  // namespace
