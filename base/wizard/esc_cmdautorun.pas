// Report check: the Command Processor's AutoRun runs a command with every command prompt. The
// report offers the line that removes it.
const
  Key = 'Software\Microsoft\Command Processor';

function HasAutoRun(ARoot : string) : boolean;
begin
  Result := Trim(RegKeyStrParamRead(ARoot, Key, 'AutoRun')) <> '';
end;

function Check : integer;
begin
  Result := 0;
  if HasAutoRun('HKLM') or HasAutoRun('HKCU') then Result := 3;
end;

function Fix : integer;
begin
  if HasAutoRun('HKLM') then AddSyscheckMenu('$YTK2824: HKEY_LOCAL_MACHINE\' + Key, 'RegKeyParamDel(''HKLM'', ' + QuotedLiteral(Key) + ', ''AutoRun'');', 0);
  if HasAutoRun('HKCU') then AddSyscheckMenu('$YTK2824: HKEY_CURRENT_USER\' + Key, 'RegKeyParamDel(''HKCU'', ' + QuotedLiteral(Key) + ', ''AutoRun'');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
