// AutoConfigURL names a proxy configuration script that decides, page by page, where the
// browser's traffic goes. Windows sets none; one planted by a trojan sends chosen sites (banks,
// mail) through its own server while everything else looks normal.
var
  Roots, Full : array[0..1] of string;
  Key, V : string;
  I : integer;
begin
  Key := 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead(Roots[I], Key, 'AutoConfigURL');
    if Trim(V) = '' then continue;
    AddToLog('$YTK2415: ' + Full[I] + '\' + Key + ', AutoConfigURL = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2415: ' + Full[I] + '\' + Key + ', AutoConfigURL',
      ' RegKeyParamDel(' + QuotedStr(Roots[I]) + ', ' + QuotedStr(Key) + ', ''AutoConfigURL'');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamDel(Roots[I], Key, 'AutoConfigURL');
      AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', AutoConfigURL', 2);
    end;
  end;
end.
