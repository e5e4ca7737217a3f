// The Session Manager runs every program of BootExecute (a multi-string) before Windows itself
// is up, with no other protection running yet. Windows lists only "autocheck autochk *", the
// disk check; a foreign entry is a boot-time program that a normal autorun list never shows.
// The registry functions read no multi-string, so the value is taken from the key's export.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager';
var
  Lines : TStringList;
  I, P : integer;
  Hex, Data, Item, Shown : string;
  Bad, InKey, Collect : boolean;
begin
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
    if Hex = '' then exit;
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
    // Entries end at each NUL; blanks inside an entry are squeezed for the comparison.
    Bad := false;
    Shown := '';
    Data := Data + #0;
    while Data <> '' do
    begin
      P := Pos(#0, Data);
      Item := Trim(Copy(Data, 1, P - 1));
      Delete(Data, 1, P);
      if Item = '' then continue;
      if Shown <> '' then Shown := Shown + ', ';
      Shown := Shown + Item;
      if LowerCase(StringReplace(Item, ' ', '')) <> 'autocheckautochk*' then Bad := true;
    end;
    if not Bad then exit;
    AddToLog('$YTK2422: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute = "' + Shown + '"', 2);
    AddSyscheckMenu('$YTK2422: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute',
      ' RegKeyParamWrite(''HKLM'', ' + QuotedStr(Key) + ', ''BootExecute'', ''REG_MULTI_SZ'', ''autocheck autochk *''#0);', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamWrite('HKLM', Key, 'BootExecute', 'REG_MULTI_SZ', 'autocheck autochk *' + #0);
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 2);
    end;
  finally
    Lines.Free;
  end;
end.
