// The policy NoControlPanel locks the Control Panel and the Settings, so the user cannot change the
// system back. Windows sets no such policy by itself; a value other than 0 under the user's or the
// machine's policies is the lock, and deleting it gives the tool back. A school, a kiosk or a
// company sets it on purpose too: on a machine run by a domain or an update server it is named and
// offered, and left.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

{$USE findings}
{$USE lockdown}

var
  Roots, Full : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Key, 'NoControlPanel') then continue;
    V := RegKeyIntParamRead(Roots[I], Key, 'NoControlPanel');
    if V = 0 then continue;
    CureNumber(Roots[I], Full[I], Key, 'NoControlPanel', '$YTK2412', V, -1, not LockDownStays('NoControlPanel'));
  end;
end.
