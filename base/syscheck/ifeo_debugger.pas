// A Debugger value under Image File Execution Options makes Windows start that program instead
// of the executable the key is named after, with the executable as its argument. Windows sets
// none; malware uses it to start itself in place of a common program, or to stop anti-malware
// and system tools from starting at all. A debugger whose program is there may be the user's
// own choice (Task Manager replaced by a process explorer): it is reported, and only one that
// names a program file which is gone is removed automatically.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';
var
  Names : TStringList;
  I : integer;
  Sub, V, Place : string;

// True only when the command plainly starts a program file that is not there: its first word,
// quoted or not, is a full path on a drive that is there, and no file of that path exists. A
// program found by name on the search path, a path built from variables and several commands
// joined with & or | are not judged.
function ProgramMissing(Command : string) : boolean;
var
  S, First, C : string;
  P, J : integer;
begin
  Result := false;
  S := Trim(Command);
  if Copy(S, 1, 1) = '@' then S := Trim(Copy(S, 2, Length(S)));
  if (S = '') or (Pos('&', S) > 0) or (Pos('|', S) > 0) or (Pos('%', S) > 0) then exit;
  if Copy(S, 1, 1) = '"' then
  begin
    P := Pos('"', Copy(S, 2, Length(S)));
    if P = 0 then exit;
    First := Copy(S, 2, P - 1);
    if FileExists(First) then exit;
  end else
  begin
    // Unquoted, the system tries the line up to each blank in turn.
    First := '';
    S := S + ' ';
    for J := 2 to Length(S) do
    begin
      C := Copy(S, J, 1);
      if (C = ' ') or (C = #9) or (C = '>') or (C = '<') then
      begin
        if First = '' then First := Copy(S, 1, J - 1);
        if FileExists(Copy(S, 1, J - 1)) then exit;
      end;
    end;
  end;
  if (Length(First) < 4) or (Copy(First, 2, 2) <> ':\') then exit;
  Result := DirectoryExists(Copy(First, 1, 3));
end;

begin
  Names := TStringList.Create;
  try
    if not RegKeyEnumKey('HKLM', Key, Names) then exit;
    for I := 0 to Names.Count - 1 do
    begin
      Sub := Key + '\' + Names[I];
      V := RegKeyStrParamRead('HKLM', Sub, 'Debugger');
      if Trim(V) = '' then continue;
      Place := 'HKEY_LOCAL_MACHINE\' + Sub + ', Debugger';
      AddToLog('$YTK2403: ' + Place + ' = "' + V + '"', 2);
      AddSyscheckMenu('$YTK2403: ' + Place, ' RegKeyParamDel(''HKLM'', ' + QuotedLiteral(Sub) + ', ''Debugger'');', 0);
      if AFileName <> 'FIX' then continue;
      if not ProgramMissing(V) then
        AddToLog(' >>> $YTK5508: ' + Place, 1)
      else
      begin
        RegKeyParamDel('HKLM', Sub, 'Debugger');
        if not RegKeyParamExists('HKLM', Sub, 'Debugger') then
          AddToLog(' >>> $YTK2690: ' + Place, 2)
        else
          AddToLog(' >>> $YTK5500: ' + Place, 10);
      end;
    end;
  finally
    Names.Free;
  end;
end.
