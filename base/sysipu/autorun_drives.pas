// NoDriveTypeAutoRun holds one bit per drive kind for which AutoRun (autorun.inf) is off: 0x04
// removable drives, 0x08 fixed, 0x10 network, 0x20 CD, 0x01 and 0x80 unknown kinds. Windows' own
// 0x91 leaves removable drives to AutoPlay, which no longer runs their autorun.inf; a value that
// clears any of those default bits was lowered to let worms start from sticks and shares, the way
// they spread. Repairing switches AutoRun off for every drive kind (0xFF).
// On a machine run by a domain or an update server the value is the company's policy: named and
// offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Keys[0] := 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  Values[0] := 'NoDriveTypeAutoRun';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  Values[1] := 'NoDriveTypeAutoRun';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not ((V and $91) <> $91) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2456', V, 255, not IsManagedMachine);
  end;
end.
