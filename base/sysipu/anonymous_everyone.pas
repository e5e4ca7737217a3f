// EveryoneIncludesAnonymous 1 gives anonymous network users every right of the group Everyone,
// shares and named pipes included. Windows has 0.
// On a machine run by a domain or an update server the value is the company's policy: named and
// offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Control\Lsa';
  Values[0] := 'EveryoneIncludesAnonymous';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2458', V, 0, not IsManagedMachine);
  end;
end.
