// The start-up places the checks read beyond the classic values, and the one rule for the places
// Windows fills with its own entries only (providers, packages, monitors, helpers, hooks): an
// entry whose every file is one of Windows itself (in the Windows folder, where no user can
// write, or a bare name Windows looks up in its system folder; one missing there loads nothing)
// raises nothing; any other is named and its cure offered; the fixing run undoes it on evidence
// (a file in a folder a user can write, one the scan found or deleted, one that is missing) and
// otherwise leaves it, as installed software registers its own there (a vendor's credential
// provider, a printer's port monitor). Each place is read in every view it has: the machine's
// (and its 32-bit programs' Wow6432Node), the user's, and every other user's hive that is loaded.
{$USE findings}
{$USE evidence}
{$USE autostart}

const
  PlaceNothing = 0;
  PlaceKept = 1;
  PlaceUndone = 2;

// Adds the sub-key names of AKey to AList, leaving out those already there.
procedure AddKeyNames(ARoot, AKey : string; AList : TStringList);
var L : TStringList; J : integer;
begin
  L := TStringList.Create;
  try
    if RegKeyEnumKey(ARoot, AKey, L) then
      for J := 0 to L.Count - 1 do
        if AList.IndexOf(L[J]) < 0 then AList.Add(L[J]);
  finally
    L.Free;
  end;
end;

// The per-user roots a check reads, as three lists of one line per user: the root for the
// registry functions, its full name shown before the key, and the prefix of every key path (the
// hive's name under HKEY_USERS, with its backslash). The account the program runs as comes first
// (HKCU), then each other user's loaded hive under HKEY_USERS (the logged-on user's, when the
// program was started with an administrator's name).
procedure UserRoots(ARoots, AFull, APrefix : TStringList);
var L : TStringList; J : integer;
begin
  ARoots.Clear; AFull.Clear; APrefix.Clear;
  ARoots.Add('HKCU'); AFull.Add('HKEY_CURRENT_USER'); APrefix.Add('');
  L := TStringList.Create;
  try
    if OtherUserHives(L) then
      for J := 0 to L.Count - 1 do begin
        ARoots.Add('HKUS');
        AFull.Add('HKEY_USERS');
        APrefix.Add(L[J] + '\');
      end;
  finally
    L.Free;
  end;
end;

// The file a registered entry names: a bare name is one of the system folder of its view (A32:
// SysWOW64 where it holds the file, as for the 32-bit programs that load it), AExt added when it
// has no extension ('' adds nothing); a path is put in the judges' spelling, and in the 32-bit
// view the system folder is SysWOW64.
function RegisteredFile(AEntry, AExt : string; A32 : boolean) : string;
var win, s : string;
begin
  win := GetWindowsDirectoryPath;
  s := Trim(AEntry);
  if (Length(s) > 1) and (Copy(s, 1, 1) = '"') and (Copy(s, Length(s), 1) = '"') then s := Copy(s, 2, Length(s) - 2);
  if s = '' then begin
    Result := '';
    exit;
  end;
  if (AExt <> '') and (ExtractFileExt(s) = '') then s := s + AExt;
  if (win <> '') and (Pos('\', s) = 0) and (Pos('%', s) = 0) then begin
    // A 32-bit program that finds no such file in SysWOW64 loads none: the name is the system's.
    if A32 and FileExists(win + 'SysWOW64\' + s) then s := win + 'SysWOW64\' + s else s := win + 'system32\' + s;
  end else begin
    s := ExpandedPath(s);
    if A32 and (win <> '') and (Pos(LowerCase(win + 'system32\'), LowerCase(s)) = 1) and
       FileExists(win + 'SysWOW64\' + Copy(s, Length(win + 'system32\') + 1, MaxInt)) then
      s := win + 'SysWOW64\' + Copy(s, Length(win + 'system32\') + 1, MaxInt);
  end;
  Result := s;
end;

// Whether a file is Windows' own: it lies in the Windows folder, in no part of it a user can write.
function IsSystemFile(AFile : string) : boolean;
var win : string;
begin
  win := GetWindowsDirectoryPath;
  Result := (win <> '') and (Trim(AFile) <> '') and IsUnder(AFile, win) and not IsUserWritableFolder(AFile);
end;

// The verdict on an entry of a place Windows fills with its own entries only, by the command or
// file it starts: PlaceNothing for Windows' own (every file it runs lies in the Windows folder,
// where no user can write, and the scan found none of them: one of Windows that is missing there
// loads nothing), PlaceUndone on evidence, else PlaceKept.
function RegisteredVerdict(ACommand : string) : integer;
var L : TStringList; I : integer; Own : boolean;
begin
  Result := PlaceNothing;
  if Trim(ACommand) = '' then exit;
  L := TStringList.Create;
  try
    L.Text := CommandRunFiles(ACommand);
    Own := (L.Count > 0) and not NamesDeleted(ACommand);
    // A bare name Windows did not find is one of the system folder, as Windows looks it up there.
    for I := 0 to L.Count - 1 do
      if Own and (Trim(L[I]) <> '') then
        if Pos('\', L[I]) = 0 then Own := IsSystemFile(RegisteredFile(L[I], '', false)) and not NamesDeleted(L[I])
        else Own := IsSystemFile(L[I]) and not NamesDeleted(L[I]);
  finally
    L.Free;
  end;
  if Own then Result := PlaceNothing
  else if StartEvidence(ACommand) then Result := PlaceUndone
  else Result := PlaceKept;
end;

// The same for a file: a DLL or a program a place names by itself, not as a command.
function FileVerdict(AFile : string) : integer;
begin
  if Trim(AFile) = '' then Result := PlaceNothing
  else Result := RegisteredVerdict('"' + AFile + '"');
end;

// The classes keys a class of AId is read from, the user's before the machine's, as Explorer and
// the browser merge them; A32 the 32-bit programs' view.
function ClassKey(ARoot, AId : string; A32 : boolean) : string;
begin
  if ARoot = 'HKCU' then Result := 'Software\Classes\' else Result := 'SOFTWARE\Classes\';
  if A32 then Result := Result + 'Wow6432Node\';
  Result := Result + 'CLSID\' + Trim(AId);
end;

// The text of AId's sub-key ASub (its default value), the user's classes first.
function ClassText(AId, ASub : string; A32 : boolean) : string;
begin
  Result := Trim(RegKeyStrParamRead('HKCU', ClassKey('HKCU', AId, A32) + ASub, ''));
  if Result = '' then Result := Trim(RegKeyStrParamRead('HKLM', ClassKey('HKLM', AId, A32) + ASub, ''));
end;

// The server a class is loaded from, as COM loads it: a class that hands over by TreatAs is the
// class it names (followed ten steps at most, as a circle would never end), else its own
// InprocServer32, then LocalServer32. The registered text; '' when none.
function ClassServer(AId : string; A32 : boolean) : string;
var id, t : string; n : integer;
begin
  Result := '';
  id := Trim(AId);
  n := 0;
  while (id <> '') and (n < 10) do begin
    t := ClassText(id, '\TreatAs', A32);
    if (t = '') or SameText(t, id) then break;
    id := t;
    n := n + 1;
  end;
  if id = '' then exit;
  Result := ClassText(id, '\InprocServer32', A32);
  if Result = '' then Result := ClassText(id, '\LocalServer32', A32);
  // A class the 32-bit view does not hold is the native one, as the registry reflects it.
  if (Result = '') and A32 then Result := ClassServer(AId, false);
end;

// A key the fixing run deletes, read back: repaired only when it is gone.
procedure DeleteKeyFound(ARoot, AKey, APlace : string);
begin
  RegKeyDel(ARoot, AKey);
  Outcome(not RegKeyExists(ARoot, AKey), APlace);
end;

// The cure line that deletes a key.
function KeyCure(ARoot, AKey : string) : string;
begin
  Result := ' RegKeyDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ');';
end;

// An entry of a place judged by RegisteredVerdict: named with AShown at APlace and ACure offered
// unless it is Windows' own; a fixing run deletes the value AValue of AKey (AValue '*': the key)
// when AVerdict says so, and leaves it, saying so, otherwise.
procedure JudgeEntry(ATag, ARoot, AKey, AValue, APlace, AShown : string; AVerdict : integer);
var cure : string;
begin
  if AVerdict = PlaceNothing then exit;
  if AValue = '*' then cure := KeyCure(ARoot, AKey) else cure := ValueCure(ARoot, AKey, AValue, -1);
  Finding(ATag, APlace, AShown, cure);
  if AFileName <> 'FIX' then exit;
  if AVerdict = PlaceKept then LeftOnPurpose(APlace)
  else if AValue = '*' then DeleteKeyFound(ARoot, AKey, APlace)
  else DeleteFound(ARoot, AKey, AValue, APlace);
end;

// The entries of the multi-string AValue of AKey, each followed by #0; False when the key does
// not export. The registry functions read no multi-string, so the value is taken from the key's
// export.
function MultiStringEntries(ARoot, AKey, AValue : string; var AList : string) : boolean;
var Lines : TStringList; I, P : integer; Hex, Data, Item, Head : string; InKey, Collect : boolean;
begin
  AList := '';
  Lines := TStringList.Create;
  try
    Result := ExpRegKeyEx(ARoot, AKey, Lines);
    if not Result then exit;
    Hex := '';
    InKey := false;
    Collect := false;
    Head := '"' + LowerCase(AValue) + '"=hex(7):';
    // Only the key's own section: its sub-keys follow it in the export.
    for I := 0 to Lines.Count - 1 do
    begin
      if Copy(Lines[I], 1, 1) = '[' then
      begin
        if InKey then break;
        InKey := true;
      end else if Collect and (Copy(Lines[I], 1, 1) = ' ') then
        Hex := Hex + Lines[I]
      else
      begin
        Collect := Copy(LowerCase(Lines[I]), 1, Length(Head)) = Head;
        if Collect then Hex := Copy(Lines[I], Length(Head) + 1, Length(Lines[I]));
      end;
    end;
    Hex := StringReplace(Hex, '\', '');
    Hex := StringReplace(Hex, #13, '');
    Hex := StringReplace(Hex, #10, '');
    Hex := StringReplace(Hex, ' ', '') + ',';
    Data := '';
    while Hex <> '' do
    begin
      P := Pos(',', Hex);
      if P > 1 then Data := Data + Chr(StrToIntDef('$' + Copy(Hex, 1, P - 1), 0));
      Delete(Hex, 1, P);
    end;
    Data := Data + #0;
    while Data <> '' do
    begin
      P := Pos(#0, Data);
      Item := Trim(Copy(Data, 1, P - 1));
      Delete(Data, 1, P);
      if Item <> '' then AList := AList + Item + #0;
    end;
  finally
    Lines.Free;
  end;
end;

// The 32-bit programs' twin of a machine key: SOFTWARE\X is SOFTWARE\Wow6432Node\X; a key of
// the SYSTEM hive has one view for both ('').
function Key32Of(AKey : string) : string;
begin
  if LowerCase(Copy(AKey, 1, 9)) = 'software\' then Result := 'SOFTWARE\Wow6432Node\' + Copy(AKey, 10, MaxInt)
  else Result := '';
end;

// Every sub-key of the machine's AKey, in both views, whose value AValue names a file (a bare
// name in the system folder of its view, AExt added when it has none): each one that is not
// Windows' own is named with ATag; the fixing run deletes the sub-key on evidence.
procedure JudgeSubKeyFiles(ATag, AKey, AValue, AExt : string);
var Names : TStringList; I, K : integer; Base, Sub, V : string;
begin
  Names := TStringList.Create;
  try
    for K := 0 to 1 do begin
      if K = 0 then Base := AKey else Base := Key32Of(AKey);
      if Base = '' then continue;
      Names.Clear;
      if not RegKeyEnumKey('HKLM', Base, Names) then continue;
      for I := 0 to Names.Count - 1 do begin
        Sub := Base + '\' + Names[I];
        V := RegKeyStrParamRead('HKLM', Sub, AValue);
        if Trim(V) = '' then continue;
        JudgeEntry(ATag, 'HKLM', Sub, '*', 'HKEY_LOCAL_MACHINE\' + Sub + ', ' + AValue, '"' + V + '"',
          FileVerdict(RegisteredFile(V, AExt, K = 1)));
      end;
    end;
  finally
    Names.Free;
  end;
end;

// Every string value of AKey under ARoot (AFull its full name) names a file (AExt as above; A32
// for the 32-bit view) or, with ACommand, a command: each one that is not Windows' own is named
// with ATag; the fixing run deletes the value on evidence.
procedure JudgeKeyValues(ATag, ARoot, AFull, AKey, AExt : string; A32, ACommand : boolean);
var Names : TStringList; I : integer; V : string; Verdict : integer;
begin
  Names := TStringList.Create;
  try
    if RegKeyEnumVal(ARoot, AKey, Names) then
      for I := 0 to Names.Count - 1 do begin
        V := RegKeyStrParamRead(ARoot, AKey, Names[I]);
        if Trim(V) = '' then continue;
        if ACommand then Verdict := RegisteredVerdict(V)
        else Verdict := FileVerdict(RegisteredFile(V, AExt, A32));
        JudgeEntry(ATag, ARoot, AKey, Names[I], AFull + '\' + AKey + ', ' + Names[I], '"' + V + '"', Verdict);
      end;
  finally
    Names.Free;
  end;
end;

// The same for the machine's AKey in both views.
procedure JudgeMachineValues(ATag, AKey, AExt : string; ACommand : boolean);
begin
  JudgeKeyValues(ATag, 'HKLM', 'HKEY_LOCAL_MACHINE', AKey, AExt, false, ACommand);
  if Key32Of(AKey) <> '' then JudgeKeyValues(ATag, 'HKLM', 'HKEY_LOCAL_MACHINE', Key32Of(AKey), AExt, true, ACommand);
end;
