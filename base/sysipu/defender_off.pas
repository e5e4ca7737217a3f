// DisableAntiSpyware and DisableAntiVirus (as policies, or DisableAntiSpyware in the anti-malware
// program's own key) switch the system's own anti-malware protection off altogether. Windows
// sets none of them; malware does, first thing, so that nothing else catches it afterwards.
// With another anti-virus program registered with the security center, or on a machine run by a
// domain, the system's own protection is off on purpose: named and offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..2] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows Defender';
  Values[0] := 'DisableAntiSpyware';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows Defender';
  Values[1] := 'DisableAntiVirus';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SOFTWARE\Microsoft\Windows Defender';
  Values[2] := 'DisableAntiSpyware';
  for I := 0 to 2 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2454', V, -1, not (IsManagedMachine or ThirdPartyAntivirus));
  end;
end.
