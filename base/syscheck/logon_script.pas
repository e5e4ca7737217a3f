// UserInitMprLogonScript in the user's Environment is started by userinit.exe at every logon of
// that user, before the desktop: a start-up place no Run list shows, which malware running as the
// user can write. Windows sets none; a company's logon script comes through its group policy, a
// script on its server may also stand here. Any value is named and offered; the fixing run
// deletes one whose program lies in a folder a user can write, was found by the scan or is gone,
// and leaves the others. Read for the user and every other user whose hive is loaded.
const
  Key = 'Environment';

{$USE places}

var
  Roots, Full, Prefix : TStringList;
  R, Verdict : integer;
  V : string;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    for R := 0 to Roots.Count - 1 do
    begin
      V := RegKeyStrParamRead(Roots[R], Prefix[R] + Key, 'UserInitMprLogonScript');
      if Trim(V) = '' then continue;
      Verdict := RegisteredVerdict(V);
      if Verdict = PlaceNothing then Verdict := PlaceKept;
      JudgeEntry('$YTK8707', Roots[R], Prefix[R] + Key, 'UserInitMprLogonScript',
        Full[R] + '\' + Prefix[R] + Key + ', UserInitMprLogonScript', '"' + V + '"', Verdict);
    end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
  end;
end.
