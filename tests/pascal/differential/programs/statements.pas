// Statements, routines and strings in the common language.
type
  TColor = (cRed, cGreen, cBlue);
const
  N = 2 * 3;
var
  i, j: Integer;
  s: string;
  c: TColor;
  st: array[1..3, 1..2] of Integer;

function Outer: string;
var acc: string;
  procedure Add(const x: string);
  begin
    acc := acc + x;
  end;
begin
  acc := '';
  Add('a'); Add('b');
  Result := acc;
end;

function F(a: Integer; b: Integer = 10): Integer;
begin
  Result := a + b;
end;

function FirstNegative(const A: array of Integer): Integer;
var k: Integer;
begin
  for k := 0 to High(A) do
    if A[k] < 0 then Exit(k);
  Result := -1;
end;

begin
  s := '';
  for i := 0 to 6 do
    case i of
      0: s := s + 'z';
      1, 2: s := s + 'a';
      3..4: s := s + 'b';
    else
      s := s + 'e';
    end;
  WriteLn(s);
  i := 0; s := '';
  while True do
  begin
    Inc(i);
    if i = 2 then Continue;
    if i > 4 then Break;
    s := s + IntToStr(i);
  end;
  WriteLn(s);
  i := 0;
  repeat
    i := i + 3;
  until i > 10;
  WriteLn(IntToStr(i) + ' ' + Outer + ' ' + IntToStr(F(1)) + ' ' + IntToStr(F(1, 2)));
  c := cBlue;
  WriteLn(IntToStr(Ord(c)) + ' ' + IntToStr(N) + ' ' + IntToStr(FirstNegative([3, 0, -2, -5])));
  for i := 1 to 3 do
    for j := 1 to 2 do st[i, j] := i * 10 + j;
  WriteLn(IntToStr(st[2, 1]) + ' ' + IntToStr(st[3][2]));
  s := 'Hello, World';
  WriteLn(Copy(s, 1, 5) + '|' + IntToStr(Pos('World', s)) + '|' + UpperCase(s) + '|' + LowerCase(s));
  Delete(s, 6, 7);
  Insert(' there', s, 6);
  WriteLn(s + '|' + Trim('  x  ') + '|' + StringOfChar('-', 3) + '|' + QuotedStr('it''s'));
  WriteLn(StringReplace('aXbxc', 'x', '_', [rfReplaceAll, rfIgnoreCase]) + ' ' + IntToStr(CompareText('abc', 'ABD')));
  if (3 in [1..5]) and not (7 in [1, 2]) then WriteLn('sets');
end.
