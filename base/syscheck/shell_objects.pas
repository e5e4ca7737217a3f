// Explorer creates every class its start-up lists name when it starts (ShellServiceObjectDelayLoad
// by the value's data, SharedTaskScheduler by the value's name) and hands every program it starts
// to the ShellExecuteHooks (by name): each class's DLL runs inside Explorer. Windows 10 and 11
// keep at most their own hook there; older Windows their own objects. Each list is read in the
// machine's views and in every user's: an entry whose class is Windows' own raises nothing,
// another is named and offered, and the fixing run deletes one whose class's server lies in a
// folder a user can write, was found by the scan or is gone. A class that hands over by TreatAs
// is judged by the class it names.
const
  Explorer = 'Software\Microsoft\Windows\CurrentVersion\';

{$USE places}

var
  Roots, Full, Prefix, Lists, Names : TStringList;
  R, L, I : integer;
  Root, Key, Id, Server, Place : string;
  A32 : boolean;
  Verdict : integer;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Lists := TStringList.Create;
  Names := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    Roots.Insert(1, 'HKLM'); Full.Insert(1, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(1, 'WOW');
    Lists.Add('ShellServiceObjectDelayLoad');
    Lists.Add('Explorer\SharedTaskScheduler');
    Lists.Add('Explorer\ShellExecuteHooks');
    for R := 0 to Roots.Count - 1 do
      for L := 0 to Lists.Count - 1 do
      begin
        Root := Roots[R];
        A32 := Prefix[R] = 'WOW';
        if A32 then Key := Key32Of('SOFTWARE\Microsoft\Windows\CurrentVersion\' + Lists[L])
        else Key := Prefix[R] + Explorer + Lists[L];
        Names.Clear;
        if not RegKeyEnumVal(Root, Key, Names) then continue;
        for I := 0 to Names.Count - 1 do
        begin
          if L = 0 then Id := RegKeyStrParamRead(Root, Key, Names[I]) else Id := Names[I];
          if Trim(Id) = '' then continue;
          Server := ClassServer(Id, A32);
          Place := Full[R] + '\' + Key + ', ' + Names[I];
          if Trim(Server) = '' then Verdict := PlaceKept
          else Verdict := FileVerdict(RegisteredFile(Server, '', false));
          JudgeEntry('$YTK8705', Root, Key, Names[I], Place, '"' + Id + '" ' + Server, Verdict);
        end;
      end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Lists.Free;
    Names.Free;
  end;
end.
