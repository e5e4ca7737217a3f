// Windows starts the screen saver SCRNSAVE.EXE names (the user's Control Panel\Desktop, or the
// policy's in its place) whenever the machine idles, as the user: a start-up place malware writes
// for a program no Run list shows. Windows' own savers lie in the system folder and raise
// nothing; another is named and offered; the fixing run deletes the value when the saver lies in
// a folder a user can write, was found by the scan or is gone, and leaves one of installed
// software. Read for the user and every other user whose hive is loaded, and for the machine's
// policy.
{$USE places}

var
  Roots, Full, Prefix, Keys : TStringList;
  R, K : integer;
  Key, V : string;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Keys := TStringList.Create;
  try
    Keys.Add('Control Panel\Desktop');
    Keys.Add('Software\Policies\Microsoft\Windows\Control Panel\Desktop');
    UserRoots(Roots, Full, Prefix);
    Roots.Add('HKLM'); Full.Add('HKEY_LOCAL_MACHINE'); Prefix.Add('');
    for R := 0 to Roots.Count - 1 do
      for K := 0 to Keys.Count - 1 do
      begin
        if (Roots[R] = 'HKLM') and (K = 0) then continue;
        Key := Prefix[R] + Keys[K];
        V := RegKeyStrParamRead(Roots[R], Key, 'SCRNSAVE.EXE');
        if Trim(V) = '' then continue;
        JudgeEntry('$YTK8709', Roots[R], Key, 'SCRNSAVE.EXE', Full[R] + '\' + Key + ', SCRNSAVE.EXE', '"' + V + '"',
          FileVerdict(RegisteredFile(V, '', false)));
      end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Keys.Free;
  end;
end.
