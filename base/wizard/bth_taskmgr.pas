// A Debugger value under the task manager's image-file options starts that program instead of
// the task manager. Process viewers are set there on purpose to replace it: a program that is
// there is named at the low level only, for the technician to judge. Malware points it at a
// program that is gone or at one that ends at once, so that no task manager opens.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\taskmgr.exe';

function Check : integer;
var s : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead('HKLM', Key, 'Debugger'));
  if s = '' then exit;
  if FileExists(NormalFileName(s)) then Result := 1 else Result := 2;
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
