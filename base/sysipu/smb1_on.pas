// SMB1 is the old file-sharing protocol that the worms of the largest outbreaks spread through.
// Windows no longer writes the value (and leaves SMB1 off where it is not installed); an SMB1 1
// switches the server's SMB1 on on purpose. No value means on wherever SMB1 is installed, so
// repairing writes 0, which switches it off, and reads the 0 back.
// On a machine run by a domain or an update server the value is the company's policy (old
// scanners and printers still speak only SMB1): named and offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Services\LanmanServer\Parameters';
  Values[0] := 'SMB1';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2461', V, 0, not IsManagedMachine);
  end;
end.
