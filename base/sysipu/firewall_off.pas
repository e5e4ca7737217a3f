// EnableFirewall of each firewall profile (domain, private, public) and of the firewall policies
// switches the system's firewall for that network kind. Windows has 1 in every profile and no
// policy; malware writes 0 so that its backdoor can listen and its traffic pass unasked.
// Repairing puts Windows' own state back: 1 in a profile, and no value in a policy (a 1 there
// would be a new local policy that locks the firewall on, which Windows never writes).
// On a machine run by a domain or an update server the profiles and policies are the company's
// (another firewall of the company's, a profile its network needs open): named and offered, and
// left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values : array[0..5] of string;
  IsPolicy : array[0..5] of boolean;
  I, V : integer;
  Managed : boolean;
begin
  Managed := IsManagedMachine;
  for I := 0 to 5 do IsPolicy[I] := I >= 3;
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\DomainProfile';
  Values[0] := 'EnableFirewall';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\StandardProfile';
  Values[1] := 'EnableFirewall';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SYSTEM\CurrentControlSet\Services\SharedAccess\Parameters\FirewallPolicy\PublicProfile';
  Values[2] := 'EnableFirewall';
  Roots[3] := 'HKLM'; Full[3] := 'HKEY_LOCAL_MACHINE';
  Keys[3] := 'SOFTWARE\Policies\Microsoft\WindowsFirewall\DomainProfile';
  Values[3] := 'EnableFirewall';
  Roots[4] := 'HKLM'; Full[4] := 'HKEY_LOCAL_MACHINE';
  Keys[4] := 'SOFTWARE\Policies\Microsoft\WindowsFirewall\PrivateProfile';
  Values[4] := 'EnableFirewall';
  Roots[5] := 'HKLM'; Full[5] := 'HKEY_LOCAL_MACHINE';
  Keys[5] := 'SOFTWARE\Policies\Microsoft\WindowsFirewall\PublicProfile';
  Values[5] := 'EnableFirewall';
  for I := 0 to 5 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    if IsPolicy[I] then
      CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2452', V, -1, not Managed)
    else
      CureNumber(Roots[I], Full[I], Keys[I], Values[I], '$YTK2452', V, 1, not Managed);
  end;
end.
