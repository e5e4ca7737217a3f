// The policy Proxy locks the proxy settings: a proxy that malware set can then not be switched
// off in the browser's options, and every web request keeps passing through it.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'Proxy';
  LockLevel = 2;

{$USE lockout}
