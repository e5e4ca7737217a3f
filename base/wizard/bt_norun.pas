// The policy NoRun takes the Run command away from the Start menu and the Win+R keys, a
// common lock-out that keeps the user from starting the tools that would clean the machine.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoRun';
  LockLevel = 2;

{$USE lockout}
