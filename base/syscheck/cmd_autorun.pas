// The command processor runs the AutoRun command of the user's and of the machine's Command
// Processor key every time it starts, also for every batch file and every "cmd /c" of other
// programs. Windows sets none; a command there starts with every command prompt, unseen. Users
// and tools put their own there too (a code page, doskey macros, a batch file of their own):
// every AutoRun is reported, and only one that names a program file which is gone is removed
// automatically.
const
  Key = 'Software\Microsoft\Command Processor';
var
  Roots, Full : array[0..1] of string;
  I : integer;
  V, Place : string;

// True only when the command plainly starts a program file that is not there: its first word,
// quoted or not, is a full path on a drive that is there, and no file of that path exists. A
// command of the command processor itself (if, chcp, doskey ...), a program found by name on the
// search path, a path built from variables and several commands joined with & or | are not
// judged.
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
    // Unquoted, the line up to each blank in turn may be the program.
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
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead(Roots[I], Key, 'AutoRun');
    if Trim(V) = '' then continue;
    Place := Full[I] + '\' + Key + ', AutoRun';
    AddToLog('$YTK2423: ' + Place + ' = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2423: ' + Place,
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ''AutoRun'');', 0);
    if AFileName <> 'FIX' then continue;
    if not ProgramMissing(V) then
      AddToLog(' >>> $YTK5508: ' + Place, 1)
    else
    begin
      RegKeyParamDel(Roots[I], Key, 'AutoRun');
      if not RegKeyParamExists(Roots[I], Key, 'AutoRun') then
        AddToLog(' >>> $YTK2690: ' + Place, 2)
      else
        AddToLog(' >>> $YTK5500: ' + Place, 10);
    end;
  end;
end.
