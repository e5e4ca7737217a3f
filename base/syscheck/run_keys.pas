// Run and RunOnce of the user and of the machine (and the machine's 32-bit view) start their
// programs at every logon, RunOnce once; it is the first place malware writes itself, often
// under a name no list shows (one that begins with a NUL, or a system program's name). Installed
// software keeps its own start-up programs there too, so an entry is judged by what it starts:
// one whose program lies in a folder a user can write, is missing, or was found by the scan is
// named and deleted; the others are the report's autorun table's, not findings.
{$USE findings}
{$USE autostart}

var
  Roots, Full, Keys : array[0..5] of string;
  Names : TStringList;
  I, N : integer;
  V, Place : string;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER'; Keys[0] := 'Software\Microsoft\Windows\CurrentVersion\Run';
  Roots[1] := 'HKCU'; Full[1] := 'HKEY_CURRENT_USER'; Keys[1] := 'Software\Microsoft\Windows\CurrentVersion\RunOnce';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE'; Keys[2] := 'SOFTWARE\Microsoft\Windows\CurrentVersion\Run';
  Roots[3] := 'HKLM'; Full[3] := 'HKEY_LOCAL_MACHINE'; Keys[3] := 'SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce';
  Roots[4] := 'HKLM'; Full[4] := 'HKEY_LOCAL_MACHINE'; Keys[4] := 'SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Run';
  Roots[5] := 'HKLM'; Full[5] := 'HKEY_LOCAL_MACHINE'; Keys[5] := 'SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce';
  Names := TStringList.Create;
  try
    for I := 0 to 5 do
    begin
      Names.Clear;
      if not RegKeyEnumVal(Roots[I], Keys[I], Names) then continue;
      for N := 0 to Names.Count - 1 do
      begin
        V := RegKeyStrParamRead(Roots[I], Keys[I], Names[N]);
        if (Trim(V) = '') or not StartEvidence(V) then continue;
        Place := Full[I] + '\' + Keys[I] + ', ' + Names[N];
        Finding('$YTK8100', Place, '"' + V + '"', ValueCure(Roots[I], Keys[I], Names[N], -1));
        if AFileName = 'FIX' then DeleteFound(Roots[I], Keys[I], Names[N], Place);
      end;
    end;
  finally
    Names.Free;
  end;
end.
