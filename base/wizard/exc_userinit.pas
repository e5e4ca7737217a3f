// After a deletion: Userinit names a file the deletion removed. Windows would log the user off
// at once at the next logon: the entries that name it go, and where none is left the system's
// own userinit.exe comes back, from the Windows folder the system reports (none is written where
// it reports none).
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

// Whether a command or a list entry names a file the deletion removed: the program it starts is
// one, or one's full path stands in it as a whole path (in quotes, after a blank or "=", before
// a blank or a command character), letter case aside.
function NamesDeleted(AText : string) : boolean;
var L : TStringList; i, p : integer; s, f, before, after : string;
begin
  Result := false;
  s := LowerCase(Trim(AText));
  if s = '' then exit;
  L := TStringList.Create;
  try
    SysCleanGetFilesList(L);
    for i := 0 to L.Count - 1 do begin
      f := LowerCase(Trim(L[i]));
      if f = '' then continue;
      if LowerCase(NormalFileName(s)) = f then Result := true;
      p := Pos(f, s);
      while (p > 0) and not Result do begin
        if p = 1 then before := ' ' else before := Copy(s, p - 1, 1);
        after := Copy(s, p + Length(f), 1);
        if (Pos(before, ' "=&|(<>,;' + #9) > 0) and ((after = '') or (Pos(after, ' "&|)<>,;' + #9) > 0)) then
          Result := true;
        p := PosEx(f, s, p + 1);
      end;
    end;
  finally
    L.Free;
  end;
end;

// The entries of a comma-separated list that name no deleted file, joined by commas, and the
// number of those that do.
procedure Split(AList : string; var AKept : string; var ADeleted : integer);
var s, part : string; p : integer;
begin
  AKept := '';
  ADeleted := 0;
  s := AList + ',';
  p := Pos(',', s);
  while p > 0 do begin
    part := Trim(Copy(s, 1, p - 1));
    Delete(s, 1, p);
    if part <> '' then begin
      if NamesDeleted(part) then ADeleted := ADeleted + 1
      else begin
        if AKept <> '' then AKept := AKept + ',';
        AKept := AKept + part;
      end;
    end;
    p := Pos(',', s);
  end;
end;

function Dangling(ARoot, AKey, AValue : string) : boolean;
var kept : string; deleted : integer;
begin
  Split(RegKeyStrParamRead(ARoot, AKey, AValue), kept, deleted);
  Result := deleted > 0;
end;

function Check : integer;
begin
  Result := 0;
  if Dangling('HKLM', Key, 'Userinit') then Result := 3;
end;

function Fix : integer;
var kept, win : string; deleted : integer;
begin
  Result := 0;
  Split(RegKeyStrParamRead('HKLM', Key, 'Userinit'), kept, deleted);
  if deleted = 0 then begin
    Result := 1;
    exit;
  end;
  if kept = '' then begin
    win := GetWindowsDirectoryPath;
    if win = '' then begin
      AddToLog('$YTK5701: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
      exit;
    end;
    kept := win + 'system32\userinit.exe';
  end;
  kept := kept + ',';
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', kept);
  if RegKeyStrParamRead('HKLM', Key, 'Userinit') = kept then Result := 1
  else AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
