// What the scan deleted or found, as the clean-up after deletions and the fixing runs judge it.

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
procedure SplitDeleted(AList : string; var AKept : string; var ADeleted : integer);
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
