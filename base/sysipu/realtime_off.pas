// The real-time protection policies switch off the parts of the system's own anti-malware that
// look at files as they are opened, downloaded or run: a file then reaches the disk and starts
// unchecked. Windows sets none of them.
var
  Roots, Full, Keys, Values : array[0..4] of string;
  I, V : integer;
begin
  Roots[0] := 'HKLM'; Full[0] := 'HKEY_LOCAL_MACHINE';
  Keys[0] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[0] := 'DisableRealtimeMonitoring';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Keys[1] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[1] := 'DisableBehaviorMonitoring';
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE';
  Keys[2] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[2] := 'DisableOnAccessProtection';
  Roots[3] := 'HKLM'; Full[3] := 'HKEY_LOCAL_MACHINE';
  Keys[3] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[3] := 'DisableScanOnRealtimeEnable';
  Roots[4] := 'HKLM'; Full[4] := 'HKEY_LOCAL_MACHINE';
  Keys[4] := 'SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection';
  Values[4] := 'DisableIOAVProtection';
  for I := 0 to 4 do
  begin
    if not RegKeyParamExists(Roots[I], Keys[I], Values[I]) then continue;
    V := RegKeyIntParamRead(Roots[I], Keys[I], Values[I]);
    if not (V <> 0) then continue;
    AddToLog('$YTK2455: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I] + ' = ' + IntToStr(V), 2);
    AddSyscheckMenu('$YTK2455: ' + Full[I] + '\' + Keys[I] + ', ' + Values[I],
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
