// The policy NoRun takes the Run command away from the Start menu and the Win+R keys, a
// common lock-out that keeps the user from starting the tools that would clean the machine.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoRun';

function Locked(ARoot : string) : boolean;
begin
  Result := RegKeyIntParamRead(ARoot, PolicyKey, PolicyValue) = 1;
end;

function Check : integer;
begin
  Result := 0;
  if Locked('HKCU') or Locked('HKLM') then Result := 2;
end;

function Fix : integer;
begin
  if Locked('HKCU') then RegKeyParamDel('HKCU', PolicyKey, PolicyValue);
  if Locked('HKLM') then RegKeyParamDel('HKLM', PolicyKey, PolicyValue);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
