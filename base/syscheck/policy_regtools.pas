// The policy DisableRegistryTools locks the registry editor, so the user cannot undo what malware wrote.
// Windows sets no such policy by itself; a value other than 0 under the user's or the machine's
// policies is the lock, and deleting it gives the tool back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';

{$USE lockpolicy}

begin
  CureLockPolicy(Key, 'DisableRegistryTools', '$YTK2408');
end.
