// After a deletion: the Winlogon Shell (the machine's, or the user's override) names a program
// that is gone. Nothing would start at the next logon, so the system's own shell comes back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

// True when an entry of the comma-separated list names a program that does not exist.
function NamesMissing(AList : string) : boolean;
var s, part : string; p : integer;
begin
  Result := false;
  s := AList + ',';
  p := Pos(',', s);
  while p > 0 do begin
    part := Trim(Copy(s, 1, p - 1));
    Delete(s, 1, p);
    if (part <> '') and not FileExists(NormalFileName(part)) then Result := true;
    p := Pos(',', s);
  end;
end;

function Check : integer;
begin
  Result := 0;
  if NamesMissing(RegKeyStrParamRead('HKLM', Key, 'Shell')) or NamesMissing(RegKeyStrParamRead('HKCU', UserKey, 'Shell')) then
    Result := 3;
end;

function Fix : integer;
begin
  if NamesMissing(RegKeyStrParamRead('HKLM', Key, 'Shell')) then RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
  if NamesMissing(RegKeyStrParamRead('HKCU', UserKey, 'Shell')) then RegKeyParamDel('HKCU', UserKey, 'Shell');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
