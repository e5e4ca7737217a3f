// After a deletion: the Winlogon Shell (the machine's, or the user's override) names a file the
// deletion removed. Nothing would start at the next logon: the entries that name it go from the
// machine's list (explorer.exe comes back when none is left) and the user's override goes.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

{$USE deleted}

function Dangling(ARoot, AKey, AValue : string) : boolean;
var kept : string; deleted : integer;
begin
  SplitDeleted(RegKeyStrParamRead(ARoot, AKey, AValue), kept, deleted);
  Result := deleted > 0;
end;

function Check : integer;
begin
  Result := 0;
  if Dangling('HKLM', Key, 'Shell') or Dangling('HKCU', UserKey, 'Shell') then Result := 3;
end;

function Fix : integer;
var kept : string; deleted : integer;
begin
  Result := 1;
  SplitDeleted(RegKeyStrParamRead('HKLM', Key, 'Shell'), kept, deleted);
  if deleted > 0 then begin
    if kept = '' then kept := 'explorer.exe';
    RegKeyStrParamWrite('HKLM', Key, 'Shell', kept);
    if RegKeyStrParamRead('HKLM', Key, 'Shell') <> kept then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Shell', 10);
      Result := 0;
    end;
  end;
  if Dangling('HKCU', UserKey, 'Shell') then begin
    RegKeyParamDel('HKCU', UserKey, 'Shell');
    if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
      AddToLog('$YTK5500: HKEY_CURRENT_USER\' + UserKey + ', Shell', 10);
      Result := 0;
    end;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
