// Repair: the Session Manager runs only the system's own disk check before Windows starts
// (BootExecute "autocheck autochk *"). A disk check Windows scheduled for the next start
// ("autocheck autochk /p \??\C:" and the like) stays where it is; any other program goes, and
// the default check is added when it is missing. The key is exported first, and nothing
// changes when the export fails; the new list is read back. The registry functions read no
// multi-string, so the value is taken from the key's export.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager';
  OwnCheck = 'autocheck autochk *';

{$USE bootexecute}

var
  Current, Kept, Rest, Item, Again : string;
  P : integer;
  HasOwn : boolean;
begin
  if not BootExecuteEntries(Current) then exit;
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
  if BootExecuteEntries(Again) and (Again = Kept) then AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 2)
  else AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', BootExecute', 10);
end.
