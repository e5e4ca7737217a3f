// Winlogon's Taskman and System values start a program with every session (Taskman replaces
// the task manager, System loads beside the logon process). Windows sets neither to a program.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function Check : integer;
begin
  Result := 0;
  if RegKeyParamExists('HKLM', Key, 'Taskman') then Result := 3;
  if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then Result := 3;
end;

function Fix : integer;
begin
  Result := 1;
  if RegKeyParamExists('HKLM', Key, 'Taskman') then begin
    RegKeyParamDel('HKLM', Key, 'Taskman');
    if RegKeyParamExists('HKLM', Key, 'Taskman') then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Taskman', 10);
      Result := 0;
    end;
  end;
  if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then begin
    RegKeyStrParamWrite('HKLM', Key, 'System', '');
    if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', System', 10);
      Result := 0;
    end;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
