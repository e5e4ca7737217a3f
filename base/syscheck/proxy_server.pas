// With ProxyEnable 1 every browser and program using the system's Internet settings sends its
// traffic through the ProxyServer named beside it. Windows leaves the proxy off; a proxy set by
// a trojan reads or changes every page the user opens. Repairing switches the proxy off and
// keeps the server's name, so the user can switch a proxy of their own on again.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
var
  Server : string;
begin
  if not RegKeyParamExists('HKCU', Key, 'ProxyEnable') then exit;
  if RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') <> 1 then exit;
  Server := RegKeyStrParamRead('HKCU', Key, 'ProxyServer');
  if Trim(Server) = '' then exit;
  AddToLog('$YTK2414: HKEY_CURRENT_USER\' + Key + ', ProxyEnable = 1, ProxyServer = "' + Server + '"', 2);
  AddSyscheckMenu('$YTK2414: HKEY_CURRENT_USER\' + Key + ', ProxyEnable',
    ' RegKeyIntParamWrite(''HKCU'', ' + QuotedStr(Key) + ', ''ProxyEnable'', 0);', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyIntParamWrite('HKCU', Key, 'ProxyEnable', 0);
    AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\' + Key + ', ProxyEnable', 2);
  end;
end.
