// The Session Manager runs every program of BootExecute (a multi-string) before Windows itself
// is up, with no other protection running yet. Windows lists "autocheck autochk *", the disk
// check; a disk check scheduled for the next start ("autocheck autochk /p \??\C:" and the like)
// is the same program and is kept. A foreign entry is a boot-time program that a normal autorun
// list never shows: the repair removes it and keeps the disk checks.
// The registry functions read no multi-string, so the value is taken from the key's export.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager';
var
  Entries, Item, Shown, Kept : string;
  P : integer;
  Bad : boolean;

// The entries of the value, each trimmed and followed by a NUL; empty when there is none.
function BootEntries : string;
var
  Lines : TStringList;
  I, J : integer;
  Hex, Data, E : string;
  InKey, Collect : boolean;
begin
  Result := '';
  Lines := TStringList.Create;
  try
    if not ExpRegKeyEx('HKLM', Key, Lines) then exit;
    Hex := '';
    InKey := false;
    // Only the key's own section: its sub-keys follow it in the export.
    Collect := false;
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
        Collect := Copy(LowerCase(Lines[I]), 1, 21) = '"bootexecute"=hex(7):';
        if Collect then Hex := Copy(Lines[I], 22, Length(Lines[I]));
      end;
    end;
    Hex := StringReplace(Hex, '\', '');
    Hex := StringReplace(Hex, #13, '');
    Hex := StringReplace(Hex, #10, '');
    Hex := StringReplace(Hex, ' ', '') + ',';
    Data := '';
    while Hex <> '' do
    begin
      J := Pos(',', Hex);
      if J > 1 then Data := Data + Chr(StrToIntDef('$' + Copy(Hex, 1, J - 1), 0));
      Delete(Hex, 1, J);
    end;
    Data := Data + #0;
    while Data <> '' do
    begin
      J := Pos(#0, Data);
      E := Trim(Copy(Data, 1, J - 1));
      Delete(Data, 1, J);
      if E <> '' then Result := Result + E + #0;
    end;
  finally
    Lines.Free;
  end;
end;

// The system's disk check: autochk started by autocheck, whatever its arguments.
function DiskCheck(E : string) : boolean;
var
  L : string;
begin
  L := LowerCase(Trim(E));
  Result := false;
  if Copy(L, 1, 10) <> 'autocheck ' then exit;
  L := Trim(Copy(L, 11, Length(L)));
  Result := (L = 'autochk') or (Copy(L, 1, 8) = 'autochk ');
end;

begin
  Entries := BootEntries;
  if Entries = '' then exit;
  Bad := false;
  Shown := '';
  Kept := '';
  while Entries <> '' do
  begin
    P := Pos(#0, Entries);
    Item := Copy(Entries, 1, P - 1);
    Delete(Entries, 1, P);
    if Shown <> '' then Shown := Shown + ', ';
    Shown := Shown + Item;
    if DiskCheck(Item) then Kept := Kept + Item + #0 else Bad := true;
  end;
  if not Bad then exit;
  if Kept = '' then Kept := 'autocheck autochk *' + #0;
  AddToLog('$YTK2422: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute = "' + Shown + '"', 2);
  AddSyscheckMenu('$YTK2422: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute',
    ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''BootExecute'', ''REG_MULTI_SZ'', ' + QuotedLiteral(Kept) + ');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyParamWrite('HKLM', Key, 'BootExecute', 'REG_MULTI_SZ', Kept);
    if BootEntries = Kept then
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 2)
    else
      AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 10);
  end;
end.
