// The policy DisableTaskMgr locks Task Manager, so the user cannot see or end a running trojan.
// Windows sets no such policy by itself; a value other than 0 under the user's or the machine's
// policies is the lock, and deleting it gives the tool back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';

{$USE lockpolicy}

begin
  CureLockPolicy(Key, 'DisableTaskMgr', '$YTK2407');
end.
