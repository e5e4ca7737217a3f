// A Debugger value under the task manager's image-file options starts that program instead of
// the task manager. Process viewers set it on purpose, so it is a medium finding; malware sets it
// to a program that shows nothing, or that ends at once.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe';

function Check : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', Key, 'Debugger')) <> '' then Result := 2;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKLM', Key, 'Debugger');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
