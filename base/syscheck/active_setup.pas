// Active Setup runs the StubPath command of every installed component (Active Setup\Installed
// Components) once for each user who logs on and has not yet run that component's version: a
// start-up place no Run list shows, which a program with administrator rights takes to start in
// every account, new ones too. Windows and installed software keep their own commands there (a
// browser's per-user set-up), so an entry is judged by what it starts, as the run keys are: one
// whose program or a file it is given lies in a folder a user can write, is missing or was found
// by the scan is named and its StubPath deleted (the component stays, and runs nothing); the
// others are the report's autorun table's. A component switched off (IsInstalled 0) runs nothing
// and is not read. Both registry views.
const
  Key = 'SOFTWARE\Microsoft\Active Setup\Installed Components';

{$USE places}

var
  Names : TStringList;
  K, I : integer;
  Base, Sub, V, Place : string;

begin
  Names := TStringList.Create;
  try
    for K := 0 to 1 do
    begin
      if K = 0 then Base := Key else Base := Key32Of(Key);
      Names.Clear;
      if not RegKeyEnumKey('HKLM', Base, Names) then continue;
      for I := 0 to Names.Count - 1 do
      begin
        Sub := Base + '\' + Names[I];
        V := RegKeyStrParamRead('HKLM', Sub, 'StubPath');
        if Trim(V) = '' then continue;
        if RegKeyIntParamRead('HKLM', Sub, 'IsInstalled') = 0 then continue;
        // Windows' own components start programs of the system folder, some of them missing on
        // editions without the component: nothing to judge.
        if (RegisteredVerdict(V) = PlaceNothing) or not StartEvidence(V) then continue;
        Place := 'HKEY_LOCAL_MACHINE\' + Sub + ', StubPath';
        Finding('$YTK8711', Place, '"' + V + '"', ValueCure('HKLM', Sub, 'StubPath', -1));
        if AFileName = 'FIX' then DeleteFound('HKLM', Sub, 'StubPath', Place);
      end;
    end;
  finally
    Names.Free;
  end;
end.
