// The policy DisableTaskMgr switches the task manager off, so that a malicious process can be
// neither seen nor ended; malware sets it for the user or for the whole machine.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  PolicyValue = 'DisableTaskMgr';
  LockLevel = 2;

{$USE lockout}
