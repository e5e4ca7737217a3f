// The security centre tells the user when the anti-malware, the firewall or the updates are off.
// Its values AntiVirusDisableNotify, FirewallDisableNotify and UpdatesDisableNotify, and the
// policy DisableNotifications, silence those notices, so a protection that malware switched off
// stays unnoticed. Windows sets none of them.
// On a machine run by a domain or an update server the value is the company's policy: named and
// offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..3] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Microsoft\Security Center';
  Values[0] := 'AntiVirusDisableNotify';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Microsoft\Security Center';
  Values[1] := 'FirewallDisableNotify';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SOFTWARE\Microsoft\Security Center';
  Values[2] := 'UpdatesDisableNotify';
  Roots[3] := 'HKLM'; Full[3] := 'HKEY_LOCAL_MACHINE';
  Keys[3] := 'SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications';
  Values[3] := 'DisableNotifications';
  for I := 0 to 3 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2462', V, -1, not IsManagedMachine);
  end;
end.
