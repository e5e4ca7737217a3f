// The policy DisableCMD locks the command prompt and batch files, a common step of lockers. Windows
// sets no such policy by itself; a value other than 0 under the user's or the machine's policies is
// the lock, and deleting it gives the tool back. A school, a kiosk or a company sets it on purpose
// too: on a machine run by a domain or an update server it is named and offered, and left.
const
  Key = 'Software\Policies\Microsoft\Windows\System';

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
    if not RegKeyParamExists(Roots[I], Key, 'DisableCMD') then continue;
    V := RegKeyIntParamRead(Roots[I], Key, 'DisableCMD');
    if V = 0 then continue;
    CureNumber(Roots[I], Full[I], Key, 'DisableCMD', '$YTK2409', V, -1, not LockDownStays('DisableCMD'));
  end;
end.
