// The policy DisableTaskMgr switches the task manager off, so that a malicious process can be
// neither seen nor ended; malware sets it for the user or for the whole machine.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  PolicyValue = 'DisableTaskMgr';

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
