// The policy NoBrowserContextMenu removes the browser's context menu; adware sets it so that
// its pages cannot be saved, examined or opened elsewhere.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Restrictions';
  PolicyValue = 'NoBrowserContextMenu';

function Locked(ARoot : string) : boolean;
begin
  Result := RegKeyIntParamRead(ARoot, PolicyKey, PolicyValue) = 1;
end;

function Check : integer;
begin
  Result := 0;
  if Locked('HKCU') or Locked('HKLM') then Result := 1;
end;

function Fix : integer;
begin
  if Locked('HKCU') then RegKeyParamDel('HKCU', PolicyKey, PolicyValue);
  if Locked('HKLM') then RegKeyParamDel('HKLM', PolicyKey, PolicyValue);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
