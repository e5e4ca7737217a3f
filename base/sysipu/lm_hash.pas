// NoLMHash 1, Windows' own since Vista, keeps the system from storing the LAN Manager hash of a
// password, which is cracked in minutes from a stolen account database. With 0 it is stored
// again at the next password change.
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Control\Lsa';
  Values[0] := 'NoLMHash';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    AddToLog('$YTK2459: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2459: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
      ' RegKeyIntParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ', 1);', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyIntParamWrite(Roots[I], Keys[I], Values[I], 1);
      if RegKeyIntParamRead(Roots[I], Keys[I], Values[I]) = 1 then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
