// The policy ConnectionsTab hides the Connections page of Internet Options, where the user
// would see and repair the proxy and the automatic configuration script.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'ConnectionsTab';
  LockLevel = 2;

{$USE lockout}
