// Safe mode starts only the drivers and services listed under SafeBoot\Minimal (and
// SafeBoot\Network with networking), and its command-prompt variant starts the AlternateShell,
// cmd.exe. Malware deletes the two lists so that safe mode fails and cannot be used to remove
// it, or puts itself in as the shell. Deleted lists are reported only: their entries can come
// back only from a backup of this machine. An AlternateShell of installed software (there,
// outside the folders a user can write) may be set on purpose: named and offered, and left.
const
  Key = 'SYSTEM\CurrentControlSet\Control\SafeBoot';

{$USE findings}
{$USE evidence}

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
      if RegKeyEnumKey('HKLM', Key + '\' + Subs[I], Names) and (Names.Count > 0) then continue;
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
