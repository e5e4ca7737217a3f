// A Debugger value under a system tool's image-file options: whatever it names, it starts in the
// tool's place, so it is a block and goes. The script names the tool by the constant ToolImage
// (its file name, "regedit.exe"). The command prompt is a shell a company's hardening blocks on
// purpose: on a managed machine its block, unless what it starts has evidence against it, is
// named at the low level and offered (blocks).
{$USE blocks}

function ToolOptionsKey : string;
begin
  Result := 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\' + ToolImage;
end;

function ToolDebugger : string;
begin
  Result := RegKeyStrParamRead('HKLM', ToolOptionsKey, 'Debugger');
end;

function Check : integer;
begin
  Result := 0;
  if Trim(ToolDebugger) = '' then exit;
  if ShellBlockStays(ToolImage, ToolDebugger) then Result := 1 else Result := 3;
end;

// Deletes the value; 0, with the place logged, when it still names a program afterwards.
function Fix : integer;
begin
  if (Trim(ToolDebugger) <> '') and ShellBlockStays(ToolImage, ToolDebugger) then begin
    OfferCure('HKEY_LOCAL_MACHINE\' + ToolOptionsKey + ', Debugger',
      'RegKeyParamDel(''HKLM'', ' + QuotedLiteral(ToolOptionsKey) + ', ''Debugger'');');
    Result := 2;
    exit;
  end;
  RegKeyParamDel('HKLM', ToolOptionsKey, 'Debugger');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + ToolOptionsKey + ', Debugger', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
