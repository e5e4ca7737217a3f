// Report check: the Winlogon Shell is not explorer.exe alone. The report changes nothing; it
// offers the line that puts the system's own shell back into the report's repair script.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function Check : integer;
var s : string;
begin
  Result := 0;
  s := LowerCase(Trim(RegKeyStrParamRead('HKLM', Key, 'Shell')));
  if (s <> '') and (Copy(s, LastDelimiter('\', s) + 1, MaxInt) <> 'explorer.exe') then Result := 3;
  if (s <> '') and (Pos(',', s) > 0) then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2820', 'RegKeyStrParamWrite(''HKLM'', ''' + Key + ''', ''Shell'', ''explorer.exe'');', 0);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
