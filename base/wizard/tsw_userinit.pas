// Userinit runs at every logon before the desktop; programs appended to it after a comma start
// with the user's session. The value must name the system's own userinit.exe and nothing else.
// The repair writes the system's value from the Windows folder the system reports: a path built
// from an environment variable that is missing or changed would leave a logon that fails.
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
var win, own : string;
begin
  Result := 0;
  win := GetWindowsDirectoryPath;
  if win = '' then begin
    AddToLog('$YTK5701: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
    exit;
  end;
  own := win + 'system32\userinit.exe,';
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', own);
  if RegKeyStrParamRead('HKLM', Key, 'Userinit') = own then Result := 1
  else AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
