// RestrictAnonymousSAM 1, Windows' own, keeps anonymous network users from listing the machine's
// accounts; with 0 anyone on the network can list them, the first step of password guessing.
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
  Values[0] := 'RestrictAnonymousSAM';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2457', V, 1, not IsManagedMachine);
  end;
end.
