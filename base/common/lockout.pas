// A lock-out policy of the user's and the machine's policies. The script names it by constants:
// PolicyKey and PolicyValue, and LockLevel (the level its check gives); whether a fixing run undoes
// it or only offers it is the rule of stage 7 too (lockdown). Windows' readers of these values take
// any number other than 0 as set (DisableRegistryTools 2 and DisableCMD 2 lock less than 1, but
// still lock; a drive mask locks each drive of a set bit), so any such number is the lock, and 0 or
// no value is none.
{$USE lockdown}

function Locked(ARoot : string) : boolean;
begin
  Result := RegKeyParamExists(ARoot, PolicyKey, PolicyValue) and
            (RegKeyIntParamRead(ARoot, PolicyKey, PolicyValue) <> 0);
end;

function Check : integer;
begin
  Result := 0;
  if Locked('HKCU') or Locked('HKLM') then Result := LockLevel;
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

// Offers the cure line of the policy under ARoot where it is set.
procedure OfferUnlock(ARoot, AFullRoot : string);
begin
  if Locked(ARoot) then
    OfferCure(AFullRoot + '\' + PolicyKey + ', ' + PolicyValue,
      'RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(PolicyKey) + ', ' + QuotedLiteral(PolicyValue) + ');');
end;

function Fix : integer;
var user, machine : boolean;
begin
  if LockDownStays(PolicyValue) then begin
    OfferUnlock('HKCU', 'HKEY_CURRENT_USER');
    OfferUnlock('HKLM', 'HKEY_LOCAL_MACHINE');
    Result := 2;
    exit;
  end;
  user := Unlock('HKCU', 'HKEY_CURRENT_USER');
  machine := Unlock('HKLM', 'HKEY_LOCAL_MACHINE');
  if user and machine then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
