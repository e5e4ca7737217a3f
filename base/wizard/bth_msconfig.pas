// A Debugger value under the system configuration tool's image-file options starts that
// program instead, so that the start-up list cannot be looked at.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\msconfig.exe';

function Check : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', Key, 'Debugger')) <> '' then Result := 3;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKLM', Key, 'Debugger');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Debugger', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
