// The policy HomePage locks the browser's start page, so that a page an adware program set
// cannot be changed back in the browser's options.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'HomePage';
  LockLevel = 2;

{$USE lockout}
