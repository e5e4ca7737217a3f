// The run keys start their programs at every logon (Run, the policy's Run list, the Windows NT
// keys beside them), once (RunOnce, RunOnceEx, RunOnce\Setup) or with the old service start
// (RunServices, RunServicesOnce); a terminal server's install keys start theirs for each new
// user. It is the first place malware writes itself, often under a name no list shows (one that
// begins with a NUL, or a system program's name). Installed software keeps its own start-up
// programs there too, so an entry is judged by what it starts: one whose program lies in a
// folder a user can write, is missing, or was found by the scan is named and deleted; the
// others are the report's autorun table's, not findings. Each key is read for the machine (and
// its 32-bit programs' view), the user and every other user whose hive is loaded.
{$USE findings}
{$USE autostart}
{$USE places}

var
  Roots, Full, Prefix, Keys : TStringList;
  Names : TStringList;
  R, K, N : integer;
  Key, V, Place : string;

procedure Judge(ARoot, AFull, AKey, AName : string);
begin
  V := RegKeyStrParamRead(ARoot, AKey, AName);
  if (Trim(V) = '') or not StartEvidence(V) then exit;
  Place := AFull + '\' + AKey + ', ' + AName;
  Finding('$YTK8100', Place, '"' + V + '"', ValueCure(ARoot, AKey, AName, -1));
  if AFileName = 'FIX' then DeleteFound(ARoot, AKey, AName, Place);
end;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Keys := TStringList.Create;
  Names := TStringList.Create;
  try
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\Run');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\RunOnce');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\RunOnce\Setup');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\RunOnceEx');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\RunServices');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\RunServicesOnce');
    Keys.Add('Software\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\Run');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\RunOnce');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\RunOnce\Setup');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\RunOnceEx');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\RunServices');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\RunServicesOnce');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\Terminal Server\Install\Software\Microsoft\Windows\CurrentVersion\Run');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\Terminal Server\Install\Software\Microsoft\Windows\CurrentVersion\Runonce');
    Keys.Add('Software\Microsoft\Windows NT\CurrentVersion\Terminal Server\Install\Software\Microsoft\Windows\CurrentVersion\RunonceEx');
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    Roots.Insert(1, 'HKLM'); Full.Insert(1, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(1, 'WOW');
    for R := 0 to Roots.Count - 1 do
      for K := 0 to Keys.Count - 1 do
      begin
        if Prefix[R] = 'WOW' then Key := Key32Of(Keys[K])
        else if Roots[R] = 'HKLM' then Key := 'SOFTWARE' + Copy(Keys[K], 9, MaxInt)
        else Key := Prefix[R] + Keys[K];
        Names.Clear;
        if not RegKeyEnumVal(Roots[R], Key, Names) then continue;
        for N := 0 to Names.Count - 1 do Judge(Roots[R], Full[R], Key, Names[N]);
      end;
    // The policy's single Run value beside its list.
    for R := 0 to Roots.Count - 1 do
      if Prefix[R] <> 'WOW' then
        if Roots[R] = 'HKLM' then
          Judge('HKLM', 'HKEY_LOCAL_MACHINE', 'SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer', 'Run')
        else
          Judge(Roots[R], Full[R], Prefix[R] + 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer', 'Run');
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Keys.Free;
    Names.Free;
  end;
end.
