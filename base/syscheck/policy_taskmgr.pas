// The policy DisableTaskMgr locks Task Manager, so the user cannot see or end a running trojan.
// Windows sets no such policy by itself; a value other than 0 under the user's or the machine's
// policies is the lock, and deleting it gives the tool back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';

{$USE findings}
{$USE lockdown}

var
  Roots, Full : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Key, 'DisableTaskMgr') then continue;
    V := RegKeyIntParamRead(Roots[I], Key, 'DisableTaskMgr');
    if V = 0 then continue;
    CureNumber(Roots[I], Full[I], Key, 'DisableTaskMgr', '$YTK2407', V, -1, not LockDownStays('DisableTaskMgr'));
  end;
end.
