// The policy NoBrowserOptions locks the browser's Internet Options, where the user would
// repair the start page, the proxy and the security zones.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Restrictions';
  PolicyValue = 'NoBrowserOptions';
  LockLevel = 2;

{$USE lockout}
