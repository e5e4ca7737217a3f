// EnableFirewall of each firewall profile (domain, private, public) and of the firewall policies
// switches the system's firewall for that network kind. Windows has 1 in every profile and no
// policy; malware writes 0 so that its backdoor can listen and its traffic pass unasked.
// Repairing puts Windows' own state back: 1 in a profile, and no value in a policy (a 1 there
// would be a new local policy that locks the firewall on, which Windows never writes).
var
  Roots, Full, Keys, Values : array[0..5] of string;
  IsPolicy : array[0..5] of boolean;
  I, V : integer;
  Done : boolean;
begin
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
    AddToLog('$YTK2452: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    if IsPolicy[I] then
      AddSyscheckMenu('$YTK2452: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
        ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ');', 0)
    else
      AddSyscheckMenu('$YTK2452: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
        ' RegKeyIntParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ', 1);', 0);
    if AFileName = 'FIX' then
    begin
      if IsPolicy[I] then
      begin
        RegKeyParamDel(Roots[I], Keys[I], Values[I]);
        Done := not RegKeyParamExists(Roots[I], Keys[I], Values[I]);
      end
      else
      begin
        RegKeyIntParamWrite(Roots[I], Keys[I], Values[I], 1);
        Done := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]) = 1;
      end;
      if Done then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
