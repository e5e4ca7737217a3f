// Internet Explorer, and Explorer windows of older Windows, load the class of every browser
// helper object (Explorer\Browser Helper Objects), toolbar (Internet Explorer\Toolbar and its
// per-user lists), explorer bar (Internet Explorer\Explorer Bars) and the program or script of
// every button or menu extension (Internet Explorer\Extensions: Exec, Script, ClsidExtension,
// BandCLSID) at every start: the adware of browser hijackers sits there. Installed software keeps
// its own add-ons there too (an office suite's, a password manager's, the browser's own hand-over
// to Edge), so an add-on is judged by what it loads, as the run keys are: one whose DLL, program
// or script lies in a folder a user can write, is missing or was found by the scan is named, and
// its entry is deleted; the others are the report's autorun table's. A class that hands over by
// TreatAs is judged by the class it names. The machine's keys in both views, the user's lists
// for the user and every other user's loaded hive.
const
  Bho = 'Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects';
  Ie = 'Software\Microsoft\Internet Explorer\';

{$USE places}

var
  Roots, Full, Prefix, Names, Values : TStringList;
  R, I, J : integer;
  Root, Base, Sub, Server, V : string;
  A32 : boolean;

// Whether a class's server is evidence.
function ClassEvidence(AId : string; A32 : boolean) : boolean;
begin
  Server := ClassServer(AId, A32);
  Result := (Trim(Server) <> '') and StartEvidence('"' + RegisteredFile(Server, '', false) + '"');
end;

procedure KeyFound(ARoot, AFull, AKey, AShown : string);
begin
  Finding('$YTK8712', AFull + '\' + AKey, AShown, KeyCure(ARoot, AKey));
  if AFileName = 'FIX' then DeleteKeyFound(ARoot, AKey, AFull + '\' + AKey);
end;

procedure ValueFound(ARoot, AFull, AKey, AName, AShown : string);
begin
  Finding('$YTK8712', AFull + '\' + AKey + ', ' + AName, AShown, ValueCure(ARoot, AKey, AName, -1));
  if AFileName = 'FIX' then DeleteFound(ARoot, AKey, AName, AFull + '\' + AKey + ', ' + AName);
end;

// The machine's key of a path of the user's spelling: SOFTWARE, and in the 32-bit view Wow6432Node.
function MachineKey(AKey : string; A32 : boolean) : string;
begin
  Result := 'SOFTWARE\' + Copy(AKey, 10, MaxInt);
  if A32 then Result := Key32Of(Result);
end;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Names := TStringList.Create;
  Values := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    Roots.Insert(1, 'HKLM'); Full.Insert(1, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(1, 'WOW');
    for R := 0 to Roots.Count - 1 do
    begin
      Root := Roots[R];
      A32 := Prefix[R] = 'WOW';
      // Helper objects and explorer bars: one sub-key per class.
      for J := 0 to 1 do
      begin
        if J = 0 then Base := Bho else Base := Ie + 'Explorer Bars';
        if Root = 'HKLM' then Base := MachineKey(Base, A32) else Base := Prefix[R] + Base;
        Names.Clear;
        if RegKeyEnumKey(Root, Base, Names) then
          for I := 0 to Names.Count - 1 do
            if ClassEvidence(Names[I], A32) then
              KeyFound(Root, Full[R], Base + '\' + Names[I], '"' + Names[I] + '" ' + Server);
      end;
      // Toolbars: one value per class, the machine's list and the user's three.
      for J := 0 to 3 do
      begin
        if J = 0 then Base := Ie + 'Toolbar'
        else if J = 1 then Base := Ie + 'Toolbar\WebBrowser'
        else if J = 2 then Base := Ie + 'Toolbar\ShellBrowser'
        else Base := Ie + 'Toolbar\Explorer';
        if Root = 'HKLM' then Base := MachineKey(Base, A32) else Base := Prefix[R] + Base;
        Values.Clear;
        if RegKeyEnumVal(Root, Base, Values) then
          for I := 0 to Values.Count - 1 do
            if (Copy(Trim(Values[I]), 1, 1) = '{') and ClassEvidence(Values[I], A32) then
              ValueFound(Root, Full[R], Base, Values[I], '"' + Values[I] + '" ' + Server);
      end;
      // Buttons and menu items: a program, a script or a class each.
      Base := Ie + 'Extensions';
      if Root = 'HKLM' then Base := MachineKey(Base, A32) else Base := Prefix[R] + Base;
      Names.Clear;
      if RegKeyEnumKey(Root, Base, Names) then
        for I := 0 to Names.Count - 1 do
        begin
          Sub := Base + '\' + Names[I];
          V := RegKeyStrParamRead(Root, Sub, 'Exec');
          if Trim(V) = '' then V := RegKeyStrParamRead(Root, Sub, 'Script');
          if (Trim(V) <> '') and StartEvidence(V) then
            KeyFound(Root, Full[R], Sub, '"' + V + '"')
          else if ClassEvidence(RegKeyStrParamRead(Root, Sub, 'ClsidExtension'), A32) or
                  ClassEvidence(RegKeyStrParamRead(Root, Sub, 'BandCLSID'), A32) then
            KeyFound(Root, Full[R], Sub, '"' + Names[I] + '" ' + Server);
        end;
    end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Names.Free;
    Values.Free;
  end;
end.
