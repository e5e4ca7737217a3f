// The policy "Connection Settings" locks the connection settings of Internet Options, so that a
// changed dial-up or proxy connection cannot be repaired there.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'Connection Settings';
  LockLevel = 2;

{$USE lockout}
