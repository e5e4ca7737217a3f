// Userinit runs at every logon before the desktop; programs appended to it after a comma start
// with the user's session. The value must name the system's own userinit.exe and nothing else.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function SystemFolder : string;
begin
  Result := GetEnvironmentVariable('SystemRoot');
  if Result = '' then Result := 'C:\Windows';
  Result := Result + '\system32';
end;

function IsOwnUserinit(AValue : string) : boolean;
var s : string;
begin
  s := LowerCase(Trim(AValue));
  while (s <> '') and ((Copy(s, Length(s), 1) = ',') or (Copy(s, Length(s), 1) = ' ')) do
    Delete(s, Length(s), 1);
  Result := (s = 'userinit.exe') or (s = 'userinit') or (s = LowerCase(SystemFolder) + '\userinit.exe') or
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
begin
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', SystemFolder + '\userinit.exe,');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
