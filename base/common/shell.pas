// The Winlogon Shell as the system-check and the troubleshooting wizard judge it.
{$USE evidence}

// The system's own shell: explorer.exe by name or in the Windows folder the system reports, never
// one of the same name elsewhere; quoted or not.
function IsOwnShell(AValue : string) : boolean;
var s, win : string;
begin
  s := LowerCase(Trim(AValue));
  if (Length(s) > 1) and (Copy(s, 1, 1) = '"') and (Copy(s, Length(s), 1) = '"') then s := Copy(s, 2, Length(s) - 2);
  win := LowerCase(GetWindowsDirectoryPath);
  Result := (s = 'explorer.exe') or (s = '%systemroot%\explorer.exe') or (s = '%windir%\explorer.exe') or
            ((win <> '') and (s = win + 'explorer.exe'));
end;

// Evidence against a Shell: empty, a program added beside the system's own (after a comma, or
// the system's shell given more to start), or a file it would run with evidence of its own.
function ShellUnwanted(AValue : string) : boolean;
var rest, part : string; p : integer; own, other : boolean;
begin
  own := false;
  other := false;
  rest := AValue + ',';
  p := Pos(',', rest);
  while p > 0 do begin
    part := Trim(Copy(rest, 1, p - 1));
    Delete(rest, 1, p);
    if part <> '' then begin
      if IsOwnShell(part) then own := true
      else if IsOwnShell(CommandFile(part)) then begin
        own := true;
        other := true;
      end else other := true;
    end;
    p := Pos(',', rest);
  end;
  Result := (Trim(AValue) = '') or (own and other) or ProgramEvidence(AValue);
end;
