type TInts = array of Integer;
var a, b: TInts; st: array[1..3] of Integer; m: array of array of Variant; g: Integer; c: Char; s: string[4];
procedure Both(var x, y: Integer); begin x := 1; y := y + 1; end;
procedure Fill(var A: array of Integer); var i: Integer; begin for i := 0 to High(A) do A[i] := i; end;
function Sum(const A: array of Integer): Integer; var i: Integer; begin Result := 0; for i := 0 to High(A) do Result := Result + A[i]; end;
procedure Shrink(var x: Integer); begin SetLength(a, 0); x := 3; end;
begin
  SetLength(a, 2); b := a; b[0] := 9; Both(g, g); Both(a[0], a[1]); Fill(st); Fill(a);
  OutRes := IntToStr(Sum(st) + Sum([1, 1, 2]) + a[0]);
  try Shrink(a[1]); except end;
  SetLength(m, 2); SetLength(m[0], 1); try m[0][0] := m; except end;
  for c := 'a' to 'e' do s := s + c;
  OutRes := OutRes + s + Format('%*d %.2f %n %e %g', [4, 5, 2.675, 1234.5, 0.5, 0.00001]);
end.
