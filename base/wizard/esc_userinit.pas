// Report check: Userinit holds more than the system's own userinit.exe (by name, or in the
// system folder of the Windows folder the system reports). The report offers the line that
// writes the system's own value back, built from that folder; where the system names no Windows
// folder no line is offered, as a guessed path would end every logon.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function IsOwnUserinit(AValue : string) : boolean;
var s, win : string;
begin
  s := LowerCase(Trim(AValue));
  while (s <> '') and ((Copy(s, Length(s), 1) = ',') or (Copy(s, Length(s), 1) = ' ')) do
    Delete(s, Length(s), 1);
  win := LowerCase(GetWindowsDirectoryPath);
  Result := (s = 'userinit.exe') or (s = 'userinit') or ((win <> '') and (s = win + 'system32\userinit.exe')) or
            (s = '%systemroot%\system32\userinit.exe') or (s = '%windir%\system32\userinit.exe');
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKLM', Key, 'Userinit');
  if (Trim(s) <> '') and not IsOwnUserinit(s) then Result := 3;
end;

function Fix : integer;
var win : string;
begin
  Result := 0;
  win := GetWindowsDirectoryPath;
  if win = '' then begin
    AddToLog('$YTK5701: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
    exit;
  end;
  AddSyscheckMenu('$YTK2821', 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Userinit'', ' +
                  QuotedLiteral(win + 'system32\userinit.exe,') + ');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
