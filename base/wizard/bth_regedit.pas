// A Debugger value under the registry editor's image-file options starts that program in its
// place: malware keeps the user out of the registry this way.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\regedit.exe';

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
