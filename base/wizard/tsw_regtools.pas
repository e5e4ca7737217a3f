// The policy DisableRegistryTools locks the registry editor, so that the user cannot look at or
// undo what malware wrote into the registry: 1 locks it whole, 2 still lets it import silently.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  PolicyValue = 'DisableRegistryTools';
  LockLevel = 2;

{$USE lockout}
