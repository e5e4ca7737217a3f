// After a deletion: AppInit_DLLs still names a library the deletion removed, which every program
// that loads the user interface would try to load. The entries of deleted files are taken out;
// the others stay. On 64-bit Windows the 32-bit view's list is looked at too, where a bare name
// or the system folder means SysWOW64, as for the 32-bit programs that load it.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';

{$USE appinit}

function IsDeleted(APath : string) : boolean;
var L : TStringList; i : integer;
begin
  Result := false;
  L := TStringList.Create;
  try
    SysCleanGetFilesList(L);
    for i := 0 to L.Count - 1 do
      if (Trim(L[i]) <> '') and SameText(Trim(L[i]), APath) then Result := true;
  finally
    L.Free;
  end;
end;

// The file an entry names, for the programs of the native view or (A32) of the 32-bit view.

// Splits the list (entries separated by commas or blanks) into the entries whose files were not
// deleted, joined by commas, and the number of those whose files were.
procedure Split(AList : string; A32 : boolean; var AKept : string; var ADeleted : integer);
var s, part : string; i : integer;
begin
  AKept := '';
  ADeleted := 0;
  s := StringReplace(AList, ',', ' ') + ' ';
  while Trim(s) <> '' do begin
    s := TrimLeft(s);
    i := Pos(' ', s);
    part := Copy(s, 1, i - 1);
    Delete(s, 1, i);
    if IsDeleted(AppInitEntryFile(part, A32)) then
      ADeleted := ADeleted + 1
    else begin
      if AKept <> '' then AKept := AKept + ',';
      AKept := AKept + part;
    end;
  end;
end;

function Dangling(AKey : string; A32 : boolean) : boolean;
var kept : string; deleted : integer;
begin
  Split(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs'), A32, kept, deleted);
  Result := deleted > 0;
end;

// False, with the place logged, when the list still names a deleted file afterwards.
function Repair(AKey : string; A32 : boolean) : boolean;
var kept : string; deleted : integer;
begin
  Result := true;
  Split(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs'), A32, kept, deleted);
  if deleted = 0 then exit;
  RegKeyStrParamWrite('HKLM', AKey, 'AppInit_DLLs', kept);
  Result := not Dangling(AKey, A32);
  if not Result then AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + AKey + ', AppInit_DLLs', 10);
end;

function Check : integer;
begin
  Result := 0;
  if Dangling(Key, false) then Result := 2;
end;

function Fix : integer;
begin
  if Repair(Key, false) then Result := 1 else Result := 0;
end;

function Check64 : integer;
begin
  Result := Check;
  if Dangling(Key32, true) then Result := 2;
end;

function Fix64 : integer;
var native, wow : boolean;
begin
  native := Repair(Key, false);
  wow := Repair(Key32, true);
  if native and wow then Result := 1 else Result := 0;
end;
