// Network report check: the Winsock catalogue holds providers whose files are gone or whose
// entries are damaged, which cuts connections off or lets a foreign layer see them. The report
// offers the line that repairs the catalogue (it keeps a copy of the old one first).
function Check : integer;
begin
  Result := 0;
  if CheckSPI > 0 then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2843', 'AutoFixSPI;', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
