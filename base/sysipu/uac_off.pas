// User account control runs administrators with a user's rights until they agree to more.
// EnableLUA 0 switches it off: every program an administrator starts, malware included, gets
// full rights unasked. Windows with user account control writes EnableLUA 1 together with
// ConsentPromptBehaviorAdmin; Wine writes EnableLUA 0 alone, having no user account control,
// so only a key that also holds the prompt setting counts.
var
  Roots, Full, Keys, Values : array[0..0] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System';
  Values[0] := 'EnableLUA';
  for I := 0 to 0 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not RegKeyParamExists(Roots[I], Keys[I], 'ConsentPromptBehaviorAdmin') then continue;
    if not (V = 0) then continue;
    AddToLog('$YTK2450: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2450: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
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
