// The Winlogon Shell starts the user's desktop at every logon: a program put there (instead of or
// beside explorer.exe) runs before anything can stop it. The machine's value must name
// explorer.exe alone; the user's own Shell value, which overrides it, is never there on a clean
// system. A kiosk or signage program that is there, outside the folders a user can write, is a
// shell set up on purpose (per machine or per user): it is named at the low level and the fixing
// run only offers its cure line. One beside explorer.exe, in a user's folder, found by the scan
// or gone is put back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

{$USE shell}

function Foreign(AValue : string) : boolean;
begin
  Result := (Trim(AValue) <> '') and not IsOwnShell(AValue);
end;

// 3 for a shell to put back, 2 for one that may be set on purpose, 0 for the system's own.
function Level(AValue : string; AThere : boolean) : integer;
begin
  Result := 0;
  if not AThere then exit;
  if ShellUnwanted(AValue) then Result := 3 else Result := 2;
end;

function Check : integer;
var machine, user : integer;
begin
  machine := Level(RegKeyStrParamRead('HKLM', Key, 'Shell'), Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')));
  user := Level(RegKeyStrParamRead('HKCU', UserKey, 'Shell'), RegKeyParamExists('HKCU', UserKey, 'Shell'));
  Result := Max(machine, user);
end;

function Fix : integer;
var offered, changed : boolean;
begin
  Result := 1;
  offered := false;
  changed := false;
  if Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')) then
    if not ShellUnwanted(RegKeyStrParamRead('HKLM', Key, 'Shell')) then begin
      OfferCure('HKEY_LOCAL_MACHINE\' + Key + ', Shell',
        'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Shell'', ''explorer.exe'');');
      offered := true;
    end else begin
      RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
      changed := true;
      if Foreign(RegKeyStrParamRead('HKLM', Key, 'Shell')) then begin
        AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Shell', 10);
        Result := 0;
      end;
    end;
  if RegKeyParamExists('HKCU', UserKey, 'Shell') then
    if not ShellUnwanted(RegKeyStrParamRead('HKCU', UserKey, 'Shell')) then begin
      OfferCure('HKEY_CURRENT_USER\' + UserKey + ', Shell',
        'RegKeyParamDel(''HKCU'', ' + QuotedLiteral(UserKey) + ', ''Shell'');');
      offered := true;
    end else begin
      RegKeyParamDel('HKCU', UserKey, 'Shell');
      changed := true;
      if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
        AddToLog('$YTK5500: HKEY_CURRENT_USER\' + UserKey + ', Shell', 10);
        Result := 0;
      end;
    end;
  // Only offered, nothing changed: the answer says so.
  if (Result = 1) and offered and not changed then Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
