// Winlogon also starts the program of its Taskman value (as the task manager) and of its System
// value at logon. Windows leaves Taskman out and System empty; a program in either starts with
// the system and hides from most autorun lists.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  V : string;
begin
  V := RegKeyStrParamRead('HKLM', Key, 'Taskman');
  if Trim(V) <> '' then
  begin
    AddToLog('$YTK2402: HKEY_LOCAL_MACHINE\' + Key + ', Taskman = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2402: HKEY_LOCAL_MACHINE\' + Key + ', Taskman',
      ' RegKeyParamDel(''HKLM'', ' + QuotedLiteral(Key) + ', ''Taskman'');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel('HKLM', Key, 'Taskman');
      if not RegKeyParamExists('HKLM', Key, 'Taskman') then
        AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', Taskman', 2)
      else
        AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Taskman', 10);
    end;
  end;
  V := RegKeyStrParamRead('HKLM', Key, 'System');
  if Trim(V) <> '' then
  begin
    AddToLog('$YTK2402: HKEY_LOCAL_MACHINE\' + Key + ', System = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2402: HKEY_LOCAL_MACHINE\' + Key + ', System',
      ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''System'', '''');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyStrParamWrite('HKLM', Key, 'System', '');
      if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) = '' then
        AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', System', 2)
      else
        AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', System', 10);
    end;
  end;
end.
