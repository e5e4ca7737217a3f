// The policy NoRun removes the Run command of the Start menu, so the user cannot start tools by
// name. Windows sets no such policy by itself; a value other than 0 under the user's or the
// machine's policies is the lock, and deleting it gives the tool back. A school, a kiosk or a
// company sets it on purpose too: on a machine run by a domain or an update server it is named and
// offered, and left.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

{$USE lockpolicy}

begin
  CureLockPolicy(Key, 'NoRun', '$YTK2410');
end.
