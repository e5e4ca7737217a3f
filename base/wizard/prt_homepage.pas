// The policy HomePage locks the browser's start page, so that a page an adware program set
// cannot be changed back in the browser's options.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'HomePage';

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
