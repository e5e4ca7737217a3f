// A lock-out policy of the user's and the machine's policies as the system check judges it:
// Windows' readers take any number other than 0 as set, so such a number is the lock and 0 or no
// value is none. Where set it is named and offered; a fixing run deletes it, unless it is one the
// rule of the lock-downs (lockdown) leaves on this machine.
{$USE findings}
{$USE lockdown}

procedure CureLockPolicyAt(ARoot, AFull, AKey, AValue, ATag : string);
var v : integer;
begin
  if not RegKeyParamExists(ARoot, AKey, AValue) then exit;
  v := RegKeyIntParamRead(ARoot, AKey, AValue);
  if v = 0 then exit;
  CureNumber(ARoot, AFull, AKey, AValue, ATag, v, -1, not LockDownStays(AValue));
end;

// The policy AValue of AKey, the user's first, then the machine's; ATag names its finding.
procedure CureLockPolicy(AKey, AValue, ATag : string);
begin
  CureLockPolicyAt('HKCU', 'HKEY_CURRENT_USER', AKey, AValue, ATag);
  CureLockPolicyAt('HKLM', 'HKEY_LOCAL_MACHINE', AKey, AValue, ATag);
end;
