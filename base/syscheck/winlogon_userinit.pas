// Winlogon runs every program of its Userinit value (a comma-separated list) when a user logs
// on. Windows puts only userinit.exe of the system folder there; anything beside it starts with
// every logon before the desktop, a favourite place of bankers and lockers. The system folder
// is the one the system reports, never a variable the user can change: a repair built from a
// wrong folder would leave no logon at all, so without it nothing is repaired.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  V, Rest, Item, Win, Sys, Own : string;
  P : integer;
  Bad : boolean;
begin
  V := RegKeyStrParamRead('HKLM', Key, 'Userinit');
  // Wine and early set-ups leave it out: Winlogon then runs userinit.exe by itself.
  if Trim(V) = '' then exit;
  Win := GetWindowsDirectoryPath;
  Sys := LowerCase(Win) + 'system32\';
  Bad := false;
  Rest := V + ',';
  while Rest <> '' do
  begin
    P := Pos(',', Rest);
    Item := LowerCase(Trim(Copy(Rest, 1, P - 1)));
    Delete(Rest, 1, P);
    if Item = '' then continue;
    if (Item = 'userinit.exe') or (Item = '%systemroot%\system32\userinit.exe') then continue;
    // With the folder unknown, a userinit.exe by its full path cannot be told from the own one.
    if Win = '' then
    begin
      if Copy(Item, LastDelimiter('\', Item) + 1, Length(Item)) <> 'userinit.exe' then Bad := true;
    end else if Item <> Sys + 'userinit.exe' then
      Bad := true;
  end;
  if not Bad then exit;
  AddToLog('$YTK2401: HKEY_LOCAL_MACHINE\' + Key + ', Userinit = "' + V + '"', 2);
  if Win = '' then
  begin
    AddToLog(' >>> $YTK5507: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
    exit;
  end;
  Own := Win + 'system32\userinit.exe,';
  AddSyscheckMenu('$YTK2401: HKEY_LOCAL_MACHINE\' + Key + ', Userinit',
    ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Userinit'', ' + QuotedLiteral(Own) + ');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyStrParamWrite('HKLM', Key, 'Userinit', Own);
    if RegKeyStrParamRead('HKLM', Key, 'Userinit') = Own then
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 2)
    else
      AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
  end;
end.
