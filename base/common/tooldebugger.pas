// A Debugger value under a system tool's image-file options: whatever it names, it starts in the
// tool's place, so it is a block and goes. The script names the tool by the constant ToolImage
// (its file name, "regedit.exe").

function ToolOptionsKey : string;
begin
  Result := 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\' + ToolImage;
end;

function Check : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', ToolOptionsKey, 'Debugger')) <> '' then Result := 3;
end;

// Deletes the value; 0, with the place logged, when it still names a program afterwards.
function Fix : integer;
begin
  RegKeyParamDel('HKLM', ToolOptionsKey, 'Debugger');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + ToolOptionsKey + ', Debugger', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
