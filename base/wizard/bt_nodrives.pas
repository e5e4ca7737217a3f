// The policy NoDrives hides drives from Explorer and from the open and save dialogs; malware
// hides the drive it lives on, or every drive, so that its files cannot be reached.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoDrives';

// Any set bit stands for a drive.
function Locked(ARoot : string) : boolean;
begin
  Result := RegKeyParamExists(ARoot, PolicyKey, PolicyValue) and (RegKeyIntParamRead(ARoot, PolicyKey, PolicyValue) <> 0);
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
