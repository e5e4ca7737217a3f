// The policy AdvancedTab hides the Advanced page of Internet Options, where the browser's
// settings would be reset.
const
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Control Panel';
  PolicyValue = 'AdvancedTab';
  LockLevel = 1;

{$USE lockout}
