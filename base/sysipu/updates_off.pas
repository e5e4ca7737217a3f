// Windows Update installs the fixes of the holes malware spreads through. The policies
// NoAutoUpdate 1 and AUOptions 1 ("never check") switch the automatic updates off; Windows sets
// neither, and deleting them gives the choice back to the update settings. A machine whose
// updates come from the company's own update server (WUServer), or that is run by a domain, has
// them so by its administrators' policy: they are named and offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU';
  Values[0] := 'NoAutoUpdate';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU';
  Values[1] := 'AUOptions';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 1) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2453', V, -1, not IsManagedMachine);
  end;
end.
