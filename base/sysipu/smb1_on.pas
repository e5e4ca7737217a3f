// SMB1 is the old file-sharing protocol that the worms of the largest outbreaks spread through.
// Windows no longer writes the value (and leaves SMB1 off where it is not installed); an SMB1 1
// switches the server's SMB1 on on purpose. Repairing deletes it.
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SYSTEM\CurrentControlSet\Services\LanmanServer\Parameters';
  Values[0] := 'SMB1';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    AddToLog('$YTK2461: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2461: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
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
