// Every program that loads user32.dll also loads the DLLs of AppInit_DLLs, in the native view and
// for 32-bit programs in the 32-bit view (Wow6432Node). Windows leaves both empty; a DLL there
// runs inside every windowed program, the classic place of keyloggers and ad injectors. A DLL of
// installed software (there, outside the folders a user can write) may be set on purpose and
// stays; one in a user's folder, one the scan found and one that is gone are taken out of the
// list. The report's cure line empties the list.
{$USE findings}
{$USE evidence}
{$USE appinit}

var
  Keys : array[0..1] of string;
  I : integer;
  V, Kept, Rest, Part, Place : string;
  P, Removed : integer;

begin
  Keys[0] := 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Keys[1] := 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead('HKLM', Keys[I], 'AppInit_DLLs');
    if Trim(V) = '' then continue;
    Place := 'HKEY_LOCAL_MACHINE\' + Keys[I] + ', AppInit_DLLs';
    Finding('$YTK2404', Place, '"' + V + '"',
      ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Keys[I]) + ', ''AppInit_DLLs'', '''');');
    if AFileName <> 'FIX' then continue;
    // Entries are separated by blanks or commas; a quoted one may hold blanks.
    Kept := '';
    Removed := 0;
    Rest := Trim(StringReplace(V, ',', ' '));
    while Rest <> '' do
    begin
      if Copy(Rest, 1, 1) = '"' then
      begin
        P := PosEx('"', Rest, 2);
        if P = 0 then P := Length(Rest);
        Part := Copy(Rest, 1, P);
      end else
      begin
        P := Pos(' ', Rest + ' ') - 1;
        Part := Copy(Rest, 1, P);
      end;
      Rest := Trim(Copy(Rest, P + 1, Length(Rest)));
      if ProgramEvidence('"' + AppInitEntryFile(Part, I = 1) + '"') then Removed := Removed + 1
      else
      begin
        if Kept <> '' then Kept := Kept + ' ';
        Kept := Kept + Part;
      end;
    end;
    if Removed = 0 then
      LeftOnPurpose(Place)
    else
    begin
      RegKeyStrParamWrite('HKLM', Keys[I], 'AppInit_DLLs', Kept);
      Outcome(RegKeyStrParamRead('HKLM', Keys[I], 'AppInit_DLLs') = Kept, Place);
      if Kept <> '' then LeftOnPurpose(Place);
    end;
  end;
end.
