// DisableAntiSpyware and DisableAntiVirus (as policies, or DisableAntiSpyware in the anti-malware
// program's own key) switch the system's own anti-malware protection off altogether. Windows
// sets none of them; malware does, first thing, so that nothing else catches it afterwards.
var
  Roots, Full, Keys, Values : array[0..2] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows Defender';
  Values[0] := 'DisableAntiSpyware';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows Defender';
  Values[1] := 'DisableAntiVirus';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SOFTWARE\Microsoft\Windows Defender';
  Values[2] := 'DisableAntiSpyware';
  for I := 0 to 2 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    AddToLog('$YTK2454: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2454: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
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
