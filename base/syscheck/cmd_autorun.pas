// The command processor runs the AutoRun command of the user's and of the machine's Command
// Processor key every time it starts, also for every batch file and every "cmd /c" of other
// programs. Windows sets none; a command there starts with every command prompt, unseen.
const
  Key = 'Software\Microsoft\Command Processor';
var
  Roots, Full : array[0..1] of string;
  I : integer;
  V : string;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead(Roots[I], Key, 'AutoRun');
    if Trim(V) = '' then continue;
    AddToLog('$YTK2423: ' + Full[I] + '\' + Key + ', AutoRun = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2423: ' + Full[I] + '\' + Key + ', AutoRun',
      ' RegKeyParamDel(' + QuotedStr(Roots[I]) + ', ' + QuotedStr(Key) + ', ''AutoRun'');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Key, 'AutoRun');
      AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', AutoRun', 2);
    end;
  end;
end.
