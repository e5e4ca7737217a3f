// The policy "Connection Settings" locks the connection settings of Internet Options, so that a
// changed dial-up or proxy connection cannot be repaired there.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'Connection Settings';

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
