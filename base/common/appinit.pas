// The AppInit_DLLs lists as the system check and the clean-up after deletions read them.
{$USE evidence}

// The file a list entry names: a bare name is one of the system folder of its view, and in the
// 32-bit view (A32) the system folder is SysWOW64, as for the 32-bit programs that load it.
function AppInitEntryFile(AEntry : string; A32 : boolean) : string;
var win, s : string;
begin
  win := GetWindowsDirectoryPath;
  s := Trim(AEntry);
  if (Copy(s, 1, 1) = '"') and (Copy(s, Length(s), 1) = '"') then s := Copy(s, 2, Length(s) - 2);
  if (win <> '') and (Pos('\', s) = 0) then begin
    if A32 then s := win + 'SysWOW64\' + s else s := win + 'system32\' + s;
  end else begin
    s := ExpandedPath(s);
    if A32 and (win <> '') and (Pos(LowerCase(win + 'system32\'), LowerCase(s)) = 1) then
      s := win + 'SysWOW64\' + Copy(s, Length(win + 'system32\') + 1, MaxInt);
  end;
  Result := s;
end;
