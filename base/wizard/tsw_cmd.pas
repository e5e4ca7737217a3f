// The policy DisableCMD refuses the command prompt (1: batch files as well, 2: the prompt
// alone), which keeps the user from the system's own repair commands.
const
  PolicyKey = 'Software\Policies\Microsoft\Windows\System';
  PolicyValue = 'DisableCMD';
  LockLevel = 2;

{$USE lockout}
