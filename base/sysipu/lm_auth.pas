// LmCompatibilityLevel says which authentication answers the machine sends and takes. Windows
// leaves it out, which means 3 (NTLMv2 only); a level below 3 lets the machine answer with the
// LAN Manager or NTLMv1 forms that a listener on the network cracks or relays. Repairing deletes
// the value, giving the system's own level back.
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Control\Lsa';
  Values[0] := 'LmCompatibilityLevel';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V < 3) then continue;
    AddToLog('$YTK2460: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2460: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Keys[I], Values[I]);
      if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
