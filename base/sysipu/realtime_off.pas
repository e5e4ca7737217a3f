// The real-time protection policies switch off the parts of the system's own anti-malware that
// look at files as they are opened, downloaded or run: a file then reaches the disk and starts
// unchecked. Windows sets none of them.
// With another anti-virus program registered with the security center, or on a machine run by a
// domain, the system's own protection is off on purpose: named and offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..4] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[0] := 'DisableRealtimeMonitoring';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[1] := 'DisableBehaviorMonitoring';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[2] := 'DisableOnAccessProtection';
  Roots[3] := 'HKLM'; Full[3] := 'HKEY_LOCAL_MACHINE';
  Keys[3] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[3] := 'DisableScanOnRealtimeEnable';
  Roots[4] := 'HKLM'; Full[4] := 'HKEY_LOCAL_MACHINE';
  Keys[4] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[4] := 'DisableIOAVProtection';
  for I := 0 to 4 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2455', V, -1, not (IsManagedMachine or ThirdPartyAntivirus));
  end;
end.
