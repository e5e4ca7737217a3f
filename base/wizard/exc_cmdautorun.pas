// After a deletion: the Command Processor's AutoRun starts a program that is gone, and every
// command prompt would begin with an error. The value goes.
const
  Key = 'Software\Microsoft\Command Processor';

function Dangling(ARoot : string) : boolean;
var s : string;
begin
  s := Trim(RegKeyStrParamRead(ARoot, Key, 'AutoRun'));
  Result := (s <> '') and not FileExists(NormalFileName(s));
end;

function Check : integer;
begin
  Result := 0;
  if Dangling('HKLM') or Dangling('HKCU') then Result := 2;
end;

function Fix : integer;
begin
  if Dangling('HKLM') then RegKeyParamDel('HKLM', Key, 'AutoRun');
  if Dangling('HKCU') then RegKeyParamDel('HKCU', Key, 'AutoRun');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
