// SMB1 is the old file-sharing protocol that the worms of the largest outbreaks spread through.
// Windows no longer writes the value (and leaves SMB1 off where it is not installed); an SMB1 1
// switches the server's SMB1 on on purpose. No value means on wherever SMB1 is installed, so
// repairing writes 0, which switches it off, and reads the 0 back.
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
      ' RegKeyIntParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ', 0);', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyIntParamWrite(Roots[I], Keys[I], Values[I], 0);
      if RegKeyParamExists(Roots[I], Keys[I], Values[I]) and (RegKeyIntParamRead(Roots[I], Keys[I], Values[I]) = 0) then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
