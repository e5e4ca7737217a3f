// Winlogon starts the program its Shell value names as the user's desktop: on a sound system
// explorer.exe, by name or in the Windows folder. A trojan puts itself there, alone or beside
// explorer.exe, to start with every logon; a per-user Shell under HKCU overrides the machine's
// and is not written by Windows at all.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  V : string;

function OwnShell(S : string) : boolean;
var
  L : string;
begin
  L := LowerCase(Trim(S));
  Result := (L = 'explorer.exe') or (L = LowerCase(GetEnvironmentVariable('SystemRoot')) + '\explorer.exe') or
    (L = '%systemroot%\explorer.exe') or (L = '%windir%\explorer.exe');
end;

procedure Found(Root, Value, Cure : string);
begin
  AddToLog('$YTK2400: ' + Root + '\' + Key + ', Shell = "' + Value + '"', 2);
  AddSyscheckMenu('$YTK2400: ' + Root + '\' + Key + ', Shell', Cure, 0);
end;

begin
  V := RegKeyStrParamRead('HKLM', Key, 'Shell');
  if (Trim(V) <> '') and not OwnShell(V) then
  begin
    Found('HKEY_LOCAL_MACHINE', V, ' RegKeyStrParamWrite(''HKLM'', ' + QuotedStr(Key) + ', ''Shell'', ''explorer.exe'');');
    if AFileName = 'FIX' then
    begin
      RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', Shell', 2);
    end;
  end;
  V := RegKeyStrParamRead('HKCU', Key, 'Shell');
  if (Trim(V) <> '') and not OwnShell(V) then
  begin
    Found('HKEY_CURRENT_USER', V, ' RegKeyParamDel(''HKCU'', ' + QuotedStr(Key) + ', ''Shell'');');
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel('HKCU', Key, 'Shell');
      AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\' + Key + ', Shell', 2);
    end;
  end;
end.
