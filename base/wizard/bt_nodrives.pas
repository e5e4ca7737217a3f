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

// Takes the policy away under ARoot where it is set; False, with the place logged, when the
// value is still there afterwards.
function Unlock(ARoot, AFullRoot : string) : boolean;
begin
  Result := true;
  if not Locked(ARoot) then exit;
  RegKeyParamDel(ARoot, PolicyKey, PolicyValue);
  Result := not RegKeyParamExists(ARoot, PolicyKey, PolicyValue);
  if not Result then AddToLog('$YTK5500: ' + AFullRoot + '\' + PolicyKey + ', ' + PolicyValue, 10);
end;

function Fix : integer;
var user, machine : boolean;
begin
  user := Unlock('HKCU', 'HKEY_CURRENT_USER');
  machine := Unlock('HKLM', 'HKEY_LOCAL_MACHINE');
  if user and machine then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
