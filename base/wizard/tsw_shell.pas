// The Winlogon Shell starts the user's desktop at every logon: a program put there (instead of or
// beside explorer.exe) runs before anything can stop it. The machine's value must name
// explorer.exe alone; the user's own Shell value, which overrides it, is never there on a clean
// system.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

function IsOwnShell(AValue : string) : boolean;
var s, win : string;
begin
  s := LowerCase(Trim(AValue));
  win := LowerCase(GetEnvironmentVariable('SystemRoot'));
  Result := (s = 'explorer.exe') or (s = '%systemroot%\explorer.exe') or (s = '%windir%\explorer.exe') or
            ((win <> '') and (s = win + '\explorer.exe'));
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKLM', Key, 'Shell');
  if (Trim(s) <> '') and not IsOwnShell(s) then Result := 3;
  if RegKeyParamExists('HKCU', UserKey, 'Shell') then Result := 3;
end;

function Fix : integer;
begin
  if not IsOwnShell(RegKeyStrParamRead('HKLM', Key, 'Shell')) then
    RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
  RegKeyParamDel('HKCU', UserKey, 'Shell');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
