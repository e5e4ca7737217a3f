// System Restore keeps restore points from which the system can be rolled back after an
// infection. The policies DisableSR and DisableConfig switch it, or its settings, off; Windows
// sets neither, while malware does so that the infection cannot be rolled back.
// On a machine run by a domain or an update server the value is the company's policy: named and
// offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore';
  Values[0] := 'DisableSR';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore';
  Values[1] := 'DisableConfig';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2463', V, -1, not IsManagedMachine);
  end;
end.
