// The policy DisableTaskMgr locks Task Manager, so the user cannot see or end a running trojan.
// Windows sets no such policy by itself; a value other than 0 under the user's or the machine's
// policies is the lock, and deleting it gives the tool back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
var
  Roots, Full : array[0..1] of string;
  I, V : integer;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    if not RegKeyParamExists(Roots[I], Key, 'DisableTaskMgr') then continue;
    V := RegKeyIntParamRead(Roots[I], Key, 'DisableTaskMgr');
    if V = 0 then continue;
    AddToLog('$YTK2407: ' + Full[I] + '\' + Key + ', DisableTaskMgr = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2407: ' + Full[I] + '\' + Key + ', DisableTaskMgr',
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ''DisableTaskMgr'');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Key, 'DisableTaskMgr');
      if not RegKeyParamExists(Roots[I], Key, 'DisableTaskMgr') then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', DisableTaskMgr', 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Key + ', DisableTaskMgr', 10);
    end;
  end;
end.
