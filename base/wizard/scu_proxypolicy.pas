// The policy Proxy locks the proxy settings: a proxy that malware set can then not be switched
// off in the browser's options, and every web request keeps passing through it.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'Proxy';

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
