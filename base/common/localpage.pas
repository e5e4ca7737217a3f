// A browser page taken from a file of this machine or a share, as the page checks judge it. A
// page of a share (\\server\...) is the intranet's, and a file of installed software (there,
// outside the folders a user can write) may be a kiosk's or a company's own page: set up on
// purpose. A file in a user's folder, one the scan found and one that is gone were left by a
// program.
{$USE evidence}

// A page from a file of this machine or a share: the browser would show what a program left
// there, not a site.
function IsLocalPage(AValue : string) : boolean;
var s : string;
begin
  s := LowerCase(Trim(AValue));
  Result := (Pos('file:', s) = 1) or (Pos('\\', s) = 1) or ((Length(s) > 2) and (Copy(s, 2, 2) = ':\'));
end;

// 0 for no local page, 1 for one set up on purpose, 2 for one with evidence against it.
function LocalPageLevel(AValue : string) : integer;
var f : string; p : integer;
begin
  Result := 0;
  if not IsLocalPage(AValue) then exit;
  f := Trim(AValue);
  if LowerCase(Copy(f, 1, 5)) = 'file:' then begin
    f := Copy(f, 6, Length(f));
    while Copy(f, 1, 1) = '/' do f := Copy(f, 2, Length(f));
    f := StringReplace(f, '/', '\');
    // file://server/share is a share too.
    if (Copy(f, 2, 1) <> ':') and (Copy(f, 1, 2) <> '\\') then f := '\\' + f;
  end;
  p := Pos('#', f);
  if p > 0 then f := Copy(f, 1, p - 1);
  p := Pos('?', f);
  if p > 0 then f := Copy(f, 1, p - 1);
  if Copy(f, 1, 2) = '\\' then Result := 1
  else if ProgramEvidence('"' + f + '"') then Result := 2
  else Result := 1;
end;
