// The policy NoRun removes the Run command of the Start menu, so the user cannot start tools by name.
// Windows sets no such policy by itself; a value other than 0 under the user's or the machine's
// policies is the lock, and deleting it gives the tool back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
var
  Roots, Full : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Key, 'NoRun') then continue;
    V := RegKeyIntParamRead(Roots[I], Key, 'NoRun');
    if V = 0 then continue;
    AddToLog('$YTK2410: ' + Full[I] + '\' + Key + ', NoRun = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2410: ' + Full[I] + '\' + Key + ', NoRun',
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ''NoRun'');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Key, 'NoRun');
      if not RegKeyParamExists(Roots[I], Key, 'NoRun') then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', NoRun', 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Key + ', NoRun', 10);
    end;
  end;
end.
