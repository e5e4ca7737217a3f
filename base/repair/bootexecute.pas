// Repair: the Session Manager runs only the system's own disk check before Windows starts
// (BootExecute "autocheck autochk *"). A disk check Windows scheduled for the next start
// ("autocheck autochk /p \??\C:" and the like) stays where it is; any other program goes, and
// the default check is added when it is missing. The key is exported first, and nothing
// changes when the export fails; the new list is read back. The registry functions read no
// multi-string, so the value is taken from the key's export.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager';
  OwnCheck = 'autocheck autochk *';

// The entries of BootExecute, each followed by #0; False when the key does not export.
function Entries(var AList : string) : boolean;
var Lines : TStringList; I, P : integer; Hex, Data, Item : string; InKey, Collect : boolean;
begin
  AList := '';
  Lines := TStringList.Create;
  try
    Result := ExpRegKeyEx('HKLM', Key, Lines);
    if not Result then exit;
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

// A disk check: the system's own checker, with whatever volume and switches Windows gave it.
function IsDiskCheck(AItem : string) : boolean;
begin
  Result := Pos('autocheckautochk', LowerCase(StringReplace(AItem, ' ', ''))) = 1;
end;

var
  Current, Kept, Rest, Item, Again : string;
  P : integer;
  HasOwn : boolean;
begin
  if not Entries(Current) then exit;
  Kept := '';
  HasOwn := false;
  Rest := Current;
  while Rest <> '' do
  begin
    P := Pos(#0, Rest);
    Item := Copy(Rest, 1, P - 1);
    Delete(Rest, 1, P);
    if not IsDiskCheck(Item) then continue;
    if LowerCase(StringReplace(Item, ' ', '')) = 'autocheckautochk*' then
    begin
      if HasOwn then continue;
      HasOwn := true;
    end;
    Kept := Kept + Item + #0;
  end;
  if not HasOwn then Kept := Kept + OwnCheck + #0;
  if Kept = Current then exit;
  if not BackupRegKey('HKLM', Key, 'session_manager') then
  begin
    AddToLog('$YTK5705 HKEY_LOCAL_MACHINE\' + Key, 10);
    exit;
  end;
  RegKeyParamWrite('HKLM', Key, 'BootExecute', 'REG_MULTI_SZ', Kept);
  if Entries(Again) and (Again = Kept) then AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 2)
  else AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 10);
end.
