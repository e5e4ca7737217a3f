// The policy DisableCMD refuses the command prompt (1: batch files as well, 2: the prompt
// alone), which keeps the user from the system's own repair commands.
const
  PolicyKey = 'Software\Policies\Microsoft\Windows\System';
  PolicyValue = 'DisableCMD';

function Locked(ARoot : string) : boolean;
var v : integer;
begin
  v := RegKeyIntParamRead(ARoot, PolicyKey, PolicyValue);
  Result := (v = 1) or (v = 2);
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
