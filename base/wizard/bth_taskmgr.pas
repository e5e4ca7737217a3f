// A Debugger value under the task manager's image-file options starts that program instead of
// the task manager. Malware points it at a program that is gone, at one that ends at once or at
// itself, so that no task manager opens: whatever it names, a debugger in front of a system tool
// is a block, and goes (a process viewer of the user's own can still be started by itself).
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe';

function Check : integer;
var s : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead('HKLM', Key, 'Debugger'));
  if s = '' then exit;
  Result := 3;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKLM', Key, 'Debugger');
  if Trim(RegKeyStrParamRead('HKLM', Key, 'Debugger')) = '' then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Debugger', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
