// The policy DisallowRun lets Explorer start only programs not on its list; malware uses it to
// keep anti-malware and system tools from starting. The switch alone is removed, the list stays
// harmless without it.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'DisallowRun';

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
