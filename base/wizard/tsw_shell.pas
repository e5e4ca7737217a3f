// The Winlogon Shell starts the user's desktop at every logon: a program put there (instead of or
// beside explorer.exe) runs before anything can stop it. The machine's value must name
// explorer.exe alone; the user's own Shell value, which overrides it, is never there on a clean
// system.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

// The system's own shell: explorer.exe by name or in the Windows folder the system reports, never
// one of the same name elsewhere.
function IsOwnShell(AValue : string) : boolean;
var s, win : string;
begin
  s := LowerCase(Trim(AValue));
  win := LowerCase(GetWindowsDirectoryPath);
  Result := (s = 'explorer.exe') or (s = '%systemroot%\explorer.exe') or (s = '%windir%\explorer.exe') or
            ((win <> '') and (s = win + 'explorer.exe'));
end;

function Foreign(AValue : string) : boolean;
begin
  Result := (Trim(AValue) <> '') and not IsOwnShell(AValue);
end;

function Check : integer;
begin
  Result := 0;
  if Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')) then Result := 3;
  if RegKeyParamExists('HKCU', UserKey, 'Shell') then Result := 3;
end;

function Fix : integer;
begin
  Result := 1;
  if Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')) then begin
    RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
    if Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')) then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Shell', 10);
      Result := 0;
    end;
  end;
  if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
    RegKeyParamDel('HKCU', UserKey, 'Shell');
    if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
      AddToLog('$YTK5500: HKEY_CURRENT_USER\' + UserKey + ', Shell', 10);
      Result := 0;
    end;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
