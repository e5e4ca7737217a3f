// Open-array parameters run from 0 whatever the argument's bounds.
var
  st: array[1..4] of Integer;
  big: array[5..6] of Integer;
  i: Integer;

function Describe(const A: array of Integer): string;
begin
  Result := IntToStr(Low(A)) + '..' + IntToStr(High(A)) + ' first ' + IntToStr(A[0]) + ' count ' + IntToStr(Length(A));
end;

procedure Fill(var A: array of Integer);
var k: Integer;
begin
  for k := 0 to High(A) do A[k] := (k + 1) * 10;
end;

function Sum(const A: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(A) to High(A) do Result := Result + A[k];
end;

procedure Local(A: array of Integer);
begin
  A[0] := -1;
  WriteLn('local copy ' + IntToStr(A[0]));
end;

function Join(const A: array of string): string;
var k: Integer;
begin
  Result := '';
  for k := 0 to High(A) do Result := Result + A[k] + ';';
end;

begin
  for i := 1 to 4 do st[i] := i;
  WriteLn(Describe(st));
  Fill(st);
  WriteLn('filled ' + IntToStr(st[1]) + ' ' + IntToStr(st[4]));
  WriteLn('Sum = ' + IntToStr(Sum(st)) + ', Sum([2, 2, 3]) = ' + IntToStr(Sum([2, 2, 3])));
  big[5] := 3;
  Local(big);
  WriteLn('caller keeps ' + IntToStr(big[5]));
  WriteLn(Join(['a', 'b', 'a']));
end.
