// Programs of Windows that start elevated without asking (fodhelper and computerdefaults open
// ms-settings, eventvwr opens mscfile, sdclt opens Folder and exefile's runas, changepk opens
// Launcher.SystemSettings) read the command of that class from the user's own classes first: a
// command the user's classes hold there runs with administrator rights, no prompt shown, the
// commonest way malware running as the user takes the machine. Windows writes none of them in a
// user's classes. Each one is named and offered; the fixing run deletes the user's command key
// when its program lies in a folder a user can write, was found by the scan or is gone, or is a
// program of Windows itself (a shell or a script host started elevated behind the prompt's back
// is no set-up anyone makes), and leaves one of installed software. Read for the user and every
// other user whose hive is loaded.
{$USE places}

var
  Roots, Full, Prefix, Classes : TStringList;
  R, C, Verdict : integer;
  Key, V : string;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Classes := TStringList.Create;
  try
    Classes.Add('ms-settings\shell\open\command');
    Classes.Add('mscfile\shell\open\command');
    Classes.Add('Folder\shell\open\command');
    Classes.Add('exefile\shell\runas\command');
    Classes.Add('Launcher.SystemSettings\shell\open\command');
    UserRoots(Roots, Full, Prefix);
    for R := 0 to Roots.Count - 1 do
      for C := 0 to Classes.Count - 1 do
      begin
        Key := Prefix[R] + 'Software\Classes\' + Classes[C];
        if not RegKeyExists(Roots[R], Key) then continue;
        V := RegKeyStrParamRead(Roots[R], Key, '');
        if Trim(V) = '' then V := RegKeyStrParamRead(Roots[R], Key, 'IsolatedCommand');
        if (Trim(V) = '') and not RegKeyParamExists(Roots[R], Key, 'DelegateExecute') then continue;
        Verdict := RegisteredVerdict(V);
        if Trim(V) = '' then Verdict := PlaceKept
        else if Verdict = PlaceNothing then Verdict := PlaceUndone;
        JudgeEntry('$YTK8708', Roots[R], Key, '*', Full[R] + '\' + Key, '"' + V + '"', Verdict);
      end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Classes.Free;
  end;
end.
