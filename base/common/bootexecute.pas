// BootExecute of the Session Manager: the programs it runs before Windows itself is up. The
// registry functions read no multi-string, so the value is taken from the key's export.
const
  SessionManagerKey = 'SYSTEM\CurrentControlSet\Control\Session Manager';

// The entries of BootExecute, each followed by #0; False when the key does not export.
function BootExecuteEntries(var AList : string) : boolean;
var Lines : TStringList; I, P : integer; Hex, Data, Item : string; InKey, Collect : boolean;
begin
  AList := '';
  Lines := TStringList.Create;
  try
    Result := ExpRegKeyEx('HKLM', SessionManagerKey, Lines);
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

// The system's disk check: autochk started by autocheck, whatever volume and switches Windows
// gave it; a program of another name that merely begins so is not.
function IsDiskCheck(AItem : string) : boolean;
var l : string;
begin
  l := LowerCase(Trim(AItem));
  Result := false;
  if Copy(l, 1, 10) <> 'autocheck ' then exit;
  l := Trim(Copy(l, 11, Length(l)));
  Result := (l = 'autochk') or (Copy(l, 1, 8) = 'autochk ');
end;
