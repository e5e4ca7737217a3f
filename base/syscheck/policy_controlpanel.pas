// The policy NoControlPanel locks the Control Panel and the Settings, so the user cannot change the
// system back. Windows sets no such policy by itself; a value other than 0 under the user's or the
// machine's policies is the lock, and deleting it gives the tool back. A school, a kiosk or a
// company sets it on purpose too: on a machine run by a domain or an update server it is named and
// offered, and left.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

{$USE lockpolicy}

begin
  CureLockPolicy(Key, 'NoControlPanel', '$YTK2412');
end.
