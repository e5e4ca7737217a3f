// Safe mode starts only the drivers and services listed under SafeBoot\Minimal (and
// SafeBoot\Network with networking), and its command-prompt variant starts the AlternateShell,
// cmd.exe. Malware deletes the two lists so that safe mode fails and cannot be used to remove
// it, or puts itself in as the shell. Deleted lists are reported only: their entries can come
// back only from a backup of this machine. An AlternateShell of installed software (there,
// outside the folders a user can write) may be set on purpose: named and offered, and left.
// Malware also adds its own service to the lists, to run in safe mode too. Windows lists only
// its own drivers, services, groups and device classes, whose files lie in the Windows folder:
// an entry for a service whose program lies elsewhere was added. An installed security product
// adds itself on purpose (named and offered, and left); one whose program lies in a folder a user
// can write, is missing or was found by the scan is deleted.
const
  Key = 'SYSTEM\CurrentControlSet\Control\SafeBoot';

{$USE findings}
{$USE autostart}

// Whether a service's program lies outside the Windows folder: a path relative to the system
// folder or under \SystemRoot is the system's.
function OutsideWindows(AImage : string) : boolean;
var s : string;
begin
  s := LowerCase(ExpandedPath(CommandFile(AImage)));
  if Copy(s, 1, 4) = '\??\' then s := Copy(s, 5, Length(s));
  Result := (Copy(s, 2, 2) = ':\') and not IsUnder(s, GetWindowsDirectoryPath);
end;

// The entries of the list ASub that name a service of a program outside the Windows folder.
procedure CheckAdded(ASub : string; AList : TStringList);
var J : integer; K, V, Place : string;
begin
  for J := 0 to AList.Count - 1 do
  begin
    V := RegKeyStrParamRead('HKLM', 'SYSTEM\CurrentControlSet\Services\' + AList[J], 'ImagePath');
    if (Trim(V) = '') or not OutsideWindows(V) then continue;
    K := Key + '\' + ASub + '\' + AList[J];
    Place := 'HKEY_LOCAL_MACHINE\' + K;
    Finding('$YTK8107', Place, '"' + V + '"', ' RegKeyDel(''HKLM'', ' + QuotedLiteral(K) + ');');
    if AFileName <> 'FIX' then continue;
    if StartEvidence(V) then
    begin
      RegKeyDel('HKLM', K);
      Outcome(not RegKeyExists('HKLM', K), Place);
    end else
      LeftOnPurpose(Place);
  end;
end;

var
  Subs : array[0..1] of string;
  Names : TStringList;
  I : integer;
  V : string;
begin
  // Wine has no safe mode and no SafeBoot key at all.
  if not RegKeyExists('HKLM', Key) then exit;
  Subs[0] := 'Minimal'; Subs[1] := 'Network';
  Names := TStringList.Create;
  try
    for I := 0 to 1 do
    begin
      if RegKeyEnumKey('HKLM', Key + '\' + Subs[I], Names) and (Names.Count > 0) then
      begin
        CheckAdded(Subs[I], Names);
        continue;
      end;
      AddToLog('$YTK3821: HKEY_LOCAL_MACHINE\' + Key + '\' + Subs[I], 2);
      AddToLog(' >>> $YTK2691: HKEY_LOCAL_MACHINE\' + Key + '\' + Subs[I], 2);
    end;
  finally
    Names.Free;
  end;
  V := RegKeyStrParamRead('HKLM', Key, 'AlternateShell');
  if (V <> '') and not SameText(Trim(V), 'cmd.exe') then
  begin
    Finding('$YTK3822', 'HKEY_LOCAL_MACHINE\' + Key + ', AlternateShell', '"' + V + '"',
      ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''AlternateShell'', ''cmd.exe'');');
    if AFileName <> 'FIX' then exit;
    if IsDeliberateProgram(V) then
      LeftOnPurpose('HKEY_LOCAL_MACHINE\' + Key + ', AlternateShell')
    else
    begin
      RegKeyStrParamWrite('HKLM', Key, 'AlternateShell', 'cmd.exe');
      Outcome(RegKeyStrParamRead('HKLM', Key, 'AlternateShell') = 'cmd.exe', 'HKEY_LOCAL_MACHINE\' + Key + ', AlternateShell');
    end;
  end;
end.
