// The policy NoViewOnDrive refuses to show what the drives it names hold, which keeps the user
// from the files malware left there.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoViewOnDrive';
  LockLevel = 2;

{$USE lockout}
