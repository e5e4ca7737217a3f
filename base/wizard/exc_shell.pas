// After a deletion: the Winlogon Shell (the machine's, or the user's override) names a file the
// deletion removed. Nothing would start at the next logon: the entries that name it go from the
// machine's list (explorer.exe comes back when none is left) and the user's override goes.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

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
  if Dangling('HKLM', Key, 'Shell') or Dangling('HKCU', UserKey, 'Shell') then Result := 3;
end;

function Fix : integer;
var kept : string; deleted : integer;
begin
  Result := 1;
  Split(RegKeyStrParamRead('HKLM', Key, 'Shell'), kept, deleted);
  if deleted > 0 then begin
    if kept = '' then kept := 'explorer.exe';
    RegKeyStrParamWrite('HKLM', Key, 'Shell', kept);
    if RegKeyStrParamRead('HKLM', Key, 'Shell') <> kept then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Shell', 10);
      Result := 0;
    end;
  end;
  if Dangling('HKCU', UserKey, 'Shell') then begin
    RegKeyParamDel('HKCU', UserKey, 'Shell');
    if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
      AddToLog('$YTK5500: HKEY_CURRENT_USER\' + UserKey + ', Shell', 10);
      Result := 0;
    end;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
