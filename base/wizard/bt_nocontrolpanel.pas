// The policy NoControlPanel locks the control panel and the settings, and with them the
// user's way to the firewall, the updates and the installed programs.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoControlPanel';
  LockLevel = 2;

{$USE lockout}
