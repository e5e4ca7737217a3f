// The policy DisableRegistryTools locks the registry editor, so that the user cannot look at or
// undo what malware wrote into the registry: 1 locks it whole, 2 still lets it import silently.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  PolicyValue = 'DisableRegistryTools';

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
