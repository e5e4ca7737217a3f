// ConsentPromptBehaviorAdmin decides what user account control asks an administrator before a
// program gets full rights. 0 elevates without asking, so user account control no longer stops
// anything; Windows has 5 (ask for consent for programs that are not Windows' own).
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System';
  Values[0] := 'ConsentPromptBehaviorAdmin';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V = 0) then continue;
    AddToLog('$YTK2451: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2451: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
      ' RegKeyIntParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Values[I]) + ', 5);', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyIntParamWrite(Roots[I], Keys[I], Values[I], 5);
      if RegKeyIntParamRead(Roots[I], Keys[I], Values[I]) = 5 then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I], 10);
    end;
  end;
end.
