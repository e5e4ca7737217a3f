// NoLMHash 1, Windows' own since Vista, keeps the system from storing the LAN Manager hash of a
// password, which is cracked in minutes from a stolen account database. With 0 it is stored
// again at the next password change.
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
  Values[0] := 'NoLMHash';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2459', V, 1, not IsManagedMachine);
  end;
end.
