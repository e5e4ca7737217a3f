// The policy DisallowRun lets Explorer start only programs not on its list; malware uses it to
// keep anti-malware and system tools from starting. The switch alone is removed, the list stays
// harmless without it.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'DisallowRun';
  LockLevel = 2;

{$USE lockout}
