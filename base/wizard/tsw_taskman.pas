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
  RegKeyParamDel('HKLM', Key, 'Taskman');
  if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then
    RegKeyStrParamWrite('HKLM', Key, 'System', '');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
