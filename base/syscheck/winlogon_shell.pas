// Winlogon starts the program its Shell value names as the user's desktop: on a sound system
// explorer.exe, by name or in the Windows folder. A trojan puts itself there, alone or beside
// explorer.exe, to start with every logon; a per-user Shell under HKCU overrides the machine's
// and is not written by Windows at all. The Shell of the Policies\System keys (the "custom user
// interface" policy, per machine and per user) wins over both and is not set by Windows either.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
var
  V : string;

function OwnShell(S : string) : boolean;
var
  L, Win : string;
begin
  L := LowerCase(Trim(S));
  Win := LowerCase(GetWindowsDirectoryPath);
  Result := (L = 'explorer.exe') or ((Win <> '') and (L = Win + 'explorer.exe')) or
    (L = '%systemroot%\explorer.exe') or (L = '%windir%\explorer.exe');
end;

procedure Found(Root, K, Value, Cure : string);
begin
  AddToLog('$YTK2400: ' + Root + '\' + K + ', Shell = "' + Value + '"', 2);
  AddSyscheckMenu('$YTK2400: ' + Root + '\' + K + ', Shell', Cure, 0);
end;

procedure Outcome(Done : boolean; Root, K : string);
begin
  if Done then
    AddToLog(' >>> $YTK2690: ' + Root + '\' + K + ', Shell', 2)
  else
    AddToLog(' >>> $YTK5500: ' + Root + '\' + K + ', Shell', 10);
end;

// A per-user or policy Shell goes altogether: without it the machine's own Shell applies.
procedure CheckRemovable(Root, FullRoot, K : string);
begin
  V := RegKeyStrParamRead(Root, K, 'Shell');
  if (Trim(V) = '') or OwnShell(V) then exit;
  Found(FullRoot, K, V, ' RegKeyParamDel(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(K) + ', ''Shell'');');
  if AFileName = 'FIX' then
  begin
    RegKeyParamDel(Root, K, 'Shell');
    Outcome(not RegKeyParamExists(Root, K, 'Shell'), FullRoot, K);
  end;
end;

begin
  V := RegKeyStrParamRead('HKLM', Key, 'Shell');
  if (Trim(V) <> '') and not OwnShell(V) then
  begin
    Found('HKEY_LOCAL_MACHINE', Key, V,
      ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''Shell'', ''explorer.exe'');');
    if AFileName = 'FIX' then
    begin
      RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
      Outcome(RegKeyStrParamRead('HKLM', Key, 'Shell') = 'explorer.exe', 'HKEY_LOCAL_MACHINE', Key);
    end;
  end;
  CheckRemovable('HKCU', 'HKEY_CURRENT_USER', Key);
  CheckRemovable('HKLM', 'HKEY_LOCAL_MACHINE', PolicyKey);
  CheckRemovable('HKCU', 'HKEY_CURRENT_USER', PolicyKey);
end.
