// Report check: the Winlogon Shell is not the system's explorer.exe alone (by name, or in the
// Windows folder the system reports: one of the same name in another folder is another program).
// The report changes nothing; it offers the line that puts the system's own shell back into the
// report's repair script.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function IsOwnShell(AValue : string) : boolean;
var s, win : string;
begin
  s := LowerCase(Trim(AValue));
  win := LowerCase(GetWindowsDirectoryPath);
  Result := (s = 'explorer.exe') or (s = '%systemroot%\explorer.exe') or (s = '%windir%\explorer.exe') or
            ((win <> '') and (s = win + 'explorer.exe'));
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKLM', Key, 'Shell');
  if (Trim(s) <> '') and not IsOwnShell(s) then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2820', 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Shell'', ''explorer.exe'');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
