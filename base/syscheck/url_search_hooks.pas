// Internet Explorer hands every address it cannot open to each class of its URLSearchHooks list
// (the user's, and the machine's): a search hijacker's hook sends every mistyped address to its
// own pages, and its DLL runs inside the browser. Windows keeps one hook of its own there (a
// class of the system folder), which raises nothing; any other is named and offered, and the
// fixing run deletes one whose DLL lies in a folder a user can write, was found by the scan or is
// gone, and leaves one of installed software. A class that hands over by TreatAs is judged by the
// class it names. The machine's key in both views, the user's for the user and every other
// user's loaded hive.
const
  Key = 'Software\Microsoft\Internet Explorer\URLSearchHooks';

{$USE places}

var
  Roots, Full, Prefix, Names : TStringList;
  R, I, Verdict : integer;
  Base, Server : string;
  A32 : boolean;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Names := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    Roots.Insert(1, 'HKLM'); Full.Insert(1, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(1, 'WOW');
    for R := 0 to Roots.Count - 1 do
    begin
      A32 := Prefix[R] = 'WOW';
      if A32 then Base := Key32Of('SOFTWARE\' + Copy(Key, 10, MaxInt))
      else if Roots[R] = 'HKLM' then Base := 'SOFTWARE\' + Copy(Key, 10, MaxInt)
      else Base := Prefix[R] + Key;
      Names.Clear;
      if not RegKeyEnumVal(Roots[R], Base, Names) then continue;
      for I := 0 to Names.Count - 1 do
      begin
        if Trim(Names[I]) = '' then continue;
        Server := ClassServer(Names[I], A32);
        if Trim(Server) = '' then Verdict := PlaceKept
        else Verdict := FileVerdict(RegisteredFile(Server, '', false));
        JudgeEntry('$YTK8713', Roots[R], Base, Names[I], Full[R] + '\' + Base + ', ' + Names[I],
          '"' + Names[I] + '" ' + Server, Verdict);
      end;
    end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Names.Free;
  end;
end.
