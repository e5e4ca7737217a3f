// The policy DisableCMD locks the command prompt and batch files, a common step of lockers. Windows
// sets no such policy by itself; a value other than 0 under the user's or the machine's policies is
// the lock, and deleting it gives the tool back. A school, a kiosk or a company sets it on purpose
// too: on a machine run by a domain or an update server it is named and offered, and left.
const
  Key = 'Software\Policies\Microsoft\Windows\System';

{$USE lockpolicy}

begin
  CureLockPolicy(Key, 'DisableCMD', '$YTK2409');
end.
