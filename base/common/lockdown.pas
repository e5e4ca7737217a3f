// The one rule of stage 7 and of the wizards for the policies that take tools away. A block of
// the technician's own tools (Task Manager, the Registry Editor) keeps the user from seeing and
// ending a trojan, and the lock of the browser's options keeps the user from undoing a hijacker's
// pages and proxy: undone on every machine. The other lock-downs (no Run command, no folder
// options, no Control Panel, hidden drives, no command prompt, a list of forbidden programs) are
// what a school lab, a kiosk or a company sets on its machines: on a machine run by a domain or
// an update server they are named and offered, and left; on a home machine they are undone.
{$USE evidence}

function IsToolBlockPolicy(AValue : string) : boolean;
begin
  Result := SameText(AValue, 'DisableTaskMgr') or SameText(AValue, 'DisableRegistryTools') or
            SameText(AValue, 'NoBrowserOptions');
end;

// Whether the fixing run leaves the policy AValue where it is set.
function LockDownStays(AValue : string) : boolean;
begin
  Result := not IsToolBlockPolicy(AValue) and IsManagedMachine;
end;
