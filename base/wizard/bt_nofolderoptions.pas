// The policy NoFolderOptions hides Explorer's folder options, so that the user cannot make
// hidden files or file extensions visible again, which malware relies on to stay unseen.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoFolderOptions';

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
