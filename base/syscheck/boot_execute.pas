// The Session Manager runs every program of BootExecute (a multi-string) before Windows itself
// is up, with no other protection running yet. Windows lists "autocheck autochk *", the disk
// check; a disk check scheduled for the next start ("autocheck autochk /p \??\C:" and the like)
// is the same program and is kept. A foreign entry is a boot-time program that a normal autorun
// list never shows. An anti-virus program's boot-time scan (its native program there, in the
// system folder or another folder no user can write) is set up on purpose: it is named and
// offered, and the fixing run keeps it. An entry whose program is in a user's folder, was found
// by the scan or is gone is removed. The report's cure line keeps the disk checks alone.
{$USE findings}
{$USE evidence}
{$USE bootexecute}

var
  Entries, Item, Shown, Checks, Kept : string;
  P, Removed : integer;
  Bad : boolean;

// The program file an entry starts: a native program of the system folder, named without its
// extension, or a full path (an NT path "\??\C:\..." as well).
function EntryProgram(E : string) : string;
var
  S : string;
begin
  S := Trim(E);
  if LowerCase(Copy(S, 1, 10)) = 'autocheck ' then S := Trim(Copy(S, 11, Length(S)));
  S := CommandFile(S);
  if Copy(S, 1, 4) = '\??\' then S := Copy(S, 5, Length(S));
  if (Pos('\', S) = 0) and (GetWindowsDirectoryPath <> '') then
  begin
    if Pos('.', S) = 0 then S := S + '.exe';
    S := GetWindowsDirectoryPath + 'system32\' + S;
  end;
  Result := S;
end;

begin
  if not BootExecuteEntries(Entries) or (Entries = '') then exit;
  Bad := false;
  Shown := '';
  Checks := '';
  Kept := '';
  Removed := 0;
  while Entries <> '' do
  begin
    P := Pos(#0, Entries);
    Item := Copy(Entries, 1, P - 1);
    Delete(Entries, 1, P);
    if Shown <> '' then Shown := Shown + ', ';
    Shown := Shown + Item;
    if IsDiskCheck(Item) then
    begin
      Checks := Checks + Item + #0;
      Kept := Kept + Item + #0;
    end else
    begin
      Bad := true;
      if ProgramEvidence('"' + EntryProgram(Item) + '"') then Removed := Removed + 1
      else Kept := Kept + Item + #0;
    end;
  end;
  if not Bad then exit;
  if Checks = '' then Checks := 'autocheck autochk *' + #0;
  Finding('$YTK2422', 'HKEY_LOCAL_MACHINE\' + SessionManagerKey + ', BootExecute', '"' + Shown + '"',
    ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(SessionManagerKey) + ', ''BootExecute'', ''REG_MULTI_SZ'', ' +
    QuotedLiteral(Checks) + ');');
  if AFileName <> 'FIX' then exit;
  if Removed > 0 then
  begin
    if Kept = '' then Kept := 'autocheck autochk *' + #0;
    RegKeyParamWrite('HKLM', SessionManagerKey, 'BootExecute', 'REG_MULTI_SZ', Kept);
    BootExecuteEntries(Entries);
    Outcome(Entries = Kept, 'HKEY_LOCAL_MACHINE\' + SessionManagerKey + ', BootExecute');
  end;
  if Kept <> Checks then LeftOnPurpose('HKEY_LOCAL_MACHINE\' + SessionManagerKey + ', BootExecute');
end.
