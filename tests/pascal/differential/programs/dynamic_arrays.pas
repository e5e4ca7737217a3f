// Dynamic arrays are references; SetLength gives a shared array its own items.
type
  TInts = array of Integer;
var
  a, b: TInts;
  m: array of array of Integer;
  i: Integer;

procedure SetFirst(x: TInts);
begin
  x[0] := 7;
end;

function Total(x: TInts): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(x) do Result := Result + x[k];
end;

begin
  SetLength(a, 1);
  b := a;
  b[0] := 99;
  WriteLn('a[0] after b[0] := 99: ' + IntToStr(a[0]));
  SetFirst(a);
  WriteLn('a[0] after SetFirst: ' + IntToStr(a[0]));
  SetLength(b, 3);
  b[0] := 5;
  WriteLn('after SetLength(b): a[0] = ' + IntToStr(a[0]) + ', Length(a) = ' + IntToStr(Length(a)) + ', Length(b) = ' + IntToStr(Length(b)));
  SetLength(a, 4);
  for i := 0 to High(a) do a[i] := i * i;
  WriteLn('Total = ' + IntToStr(Total(a)) + ', Low = ' + IntToStr(Low(a)) + ', High = ' + IntToStr(High(a)));
  SetLength(m, 2);
  SetLength(m[0], 3);
  SetLength(m[1], 1);
  b := m[0];
  b[2] := 42;
  WriteLn('m[0][2] = ' + IntToStr(m[0][2]) + ', Length(m[1]) = ' + IntToStr(Length(m[1])));
  a := nil;
  WriteLn('Length(nil) = ' + IntToStr(Length(a)));
end.
