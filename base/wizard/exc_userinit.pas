// After a deletion: Userinit names a program that is gone. Windows would log the user off at
// once at the next logon, so the system's own userinit.exe comes back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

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
  if NamesMissing(RegKeyStrParamRead('HKLM', Key, 'Userinit')) then Result := 3;
end;

function Fix : integer;
var win : string;
begin
  win := GetEnvironmentVariable('SystemRoot');
  if win = '' then win := 'C:\Windows';
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', win + '\system32\userinit.exe,');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
