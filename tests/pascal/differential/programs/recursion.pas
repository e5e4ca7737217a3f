// Recursion with a loop and a try block in the routine, and mutual recursion.
function SumTo(n: Integer): Integer;
var i, k: Integer;
begin
  Result := 0;
  try
    k := 0;
    for i := 1 to 2 do k := k + i;
    if n > 0 then Result := n + SumTo(n - 1);
  except
    raise;
  end;
end;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  WriteLn(IntToStr(SumTo(150)));
  if IsEven(100) and IsOdd(51) then WriteLn('even and odd');
  WriteLn(IntToStr(Fib(20)));
end.
