// var parameters name the caller's variable or array element while the routine runs.
var
  g, h: Integer;
  a: array[1..3] of Integer;
  d: array of Integer;
  s: string;

procedure SetThenFail(var x: Integer);
begin
  x := 5;
  raise Exception.Create('fail');
end;

procedure ShowGlobal(var x: Integer);
begin
  x := 10;
  WriteLn('during the call g = ' + IntToStr(g));
end;

procedure Both(var p, q: Integer);
begin
  p := 1;
  q := q + 1;
end;

procedure Bump(var n: Integer);
begin
  n := n + 1;
  WriteLn('a[2] inside = ' + IntToStr(a[2]));
end;

procedure Inner(var t: string);
begin
  t := t + 'i';
end;

procedure Outer(var t: string);
begin
  t := 'o';
  Inner(t);
  WriteLn('s inside = ' + s);
end;

procedure Swap(var x, y: Integer);
var t: Integer;
begin
  t := x; x := y; y := t;
end;

begin
  g := 0;
  try
    SetThenFail(g);
  except
  end;
  WriteLn('after the exception g = ' + IntToStr(g));
  ShowGlobal(g);
  g := 5;
  Both(g, g);
  WriteLn('Both(g, g) = ' + IntToStr(g));
  a[2] := 7;
  Bump(a[2]);
  Outer(s);
  WriteLn('s = ' + s);
  SetLength(d, 2);
  d[0] := 1; d[1] := 2;
  Swap(d[0], d[1]);
  WriteLn('swapped ' + IntToStr(d[0]) + IntToStr(d[1]));
  h := 3;
  Swap(g, h);
  WriteLn('g, h = ' + IntToStr(g) + ', ' + IntToStr(h));
end.
