// RestrictAnonymousSAM 1, Windows' own, keeps anonymous network users from listing the machine's
// accounts; with 0 anyone on the network can list them, the first step of password guessing.
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Control\Lsa';
  Values[0] := 'RestrictAnonymousSAM';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    AddToLog('$YTK2457: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2457: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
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
