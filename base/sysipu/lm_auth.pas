// LmCompatibilityLevel says which authentication answers the machine sends and takes. Windows
// leaves it out, which means 3 (NTLMv2 only); a level below 3 lets the machine answer with the
// LAN Manager or NTLMv1 forms that a listener on the network cracks or relays. Repairing deletes
// the value, giving the system's own level back.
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
  Values[0] := 'LmCompatibilityLevel';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V < 3) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2460', V, -1, not IsManagedMachine);
  end;
end.
