// Winlogon starts the program its Shell value names as the user's desktop: on a sound system
// explorer.exe, by name or in the Windows folder. A trojan puts itself there, alone or beside
// explorer.exe, to start with every logon; a per-user Shell under HKCU overrides the machine's
// and is not written by Windows at all. The Shell of the Policies\System keys (the "custom user
// interface" policy, per machine and per user) wins over both and is not set by Windows either.
// A kiosk or signage program that is there, outside the folders a user can write, is a shell set
// up on purpose: it is named and offered, and left. One beside explorer.exe, one in a folder a
// user can write, one the scan found and one that is gone are changed.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';

{$USE findings}
{$USE shell}

var
  V : string;

procedure Report(Root, Full, K, Cure : string; ADelete : boolean);
var
  Place : string;
begin
  V := RegKeyStrParamRead(Root, K, 'Shell');
  if (Trim(V) = '') or IsOwnShell(V) then exit;
  Place := Full + '\' + K + ', Shell';
  Finding('$YTK2400', Place, '"' + V + '"', Cure);
  if AFileName <> 'FIX' then exit;
  if not ShellUnwanted(V) then
  begin
    LeftOnPurpose(Place);
    exit;
  end;
  if ADelete then
  begin
    RegKeyParamDel(Root, K, 'Shell');
    Outcome(not RegKeyParamExists(Root, K, 'Shell'), Place);
  end else
  begin
    RegKeyStrParamWrite(Root, K, 'Shell', 'explorer.exe');
    Outcome(RegKeyStrParamRead(Root, K, 'Shell') = 'explorer.exe', Place);
  end;
end;

// A per-user or policy Shell goes altogether: without it the machine's own Shell applies.
procedure CheckRemovable(Root, Full, K : string);
begin
  Report(Root, Full, K, ' RegKeyParamDel(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(K) + ', ''Shell'');', true);
end;

begin
  Report('HKLM', 'HKEY_LOCAL_MACHINE', Key,
    ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Shell'', ''explorer.exe'');', false);
  CheckRemovable('HKCU', 'HKEY_CURRENT_USER', Key);
  CheckRemovable('HKLM', 'HKEY_LOCAL_MACHINE', PolicyKey);
  CheckRemovable('HKCU', 'HKEY_CURRENT_USER', PolicyKey);
end.
