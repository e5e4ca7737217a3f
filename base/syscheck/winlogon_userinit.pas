// Winlogon runs every program of its Userinit value (a comma-separated list) when a user logs
// on. Windows puts only userinit.exe of the system folder there; anything beside it starts with
// every logon before the desktop, a favourite place of bankers and lockers.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  V, Rest, Item, Sys, Own : string;
  P : integer;
  Bad : boolean;
begin
  V := RegKeyStrParamRead('HKLM', Key, 'Userinit');
  // Wine and early set-ups leave it out: Winlogon then runs userinit.exe by itself.
  if Trim(V) = '' then exit;
  Sys := LowerCase(GetEnvironmentVariable('SystemRoot')) + '\system32\';
  Bad := false;
  Rest := V + ',';
  while Rest <> '' do
  begin
    P := Pos(',', Rest);
    Item := LowerCase(Trim(Copy(Rest, 1, P - 1)));
    Delete(Rest, 1, P);
    if Item = '' then continue;
    if (Item <> 'userinit.exe') and (Item <> Sys + 'userinit.exe') and (Item <> '%systemroot%\system32\userinit.exe') then
      Bad := true;
  end;
  if not Bad then exit;
  Own := GetEnvironmentVariable('SystemRoot') + '\system32\userinit.exe,';
  AddToLog('$YTK2401: HKEY_LOCAL_MACHINE\' + Key + ', Userinit = "' + V + '"', 2);
  AddSyscheckMenu('$YTK2401: HKEY_LOCAL_MACHINE\' + Key + ', Userinit',
    ' RegKeyStrParamWrite(''HKLM'', ' + QuotedStr(Key) + ', ''Userinit'', ' + QuotedStr(Own) + ');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyStrParamWrite('HKLM', Key, 'Userinit', Own);
    AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 2);
  end;
end.
