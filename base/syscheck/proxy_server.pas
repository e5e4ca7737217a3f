// With ProxyEnable 1 every browser and program using the system's Internet settings sends its
// traffic through the ProxyServer named beside it. Windows leaves the proxy off. A proxy on this
// machine itself is the classic trojan's, which reads or changes every page the user opens; it is
// switched off, keeping the server's name, so the user can switch a proxy of their own on again.
// A proxy on another host is usually the network's own (a company's): it is only reported.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
var
  Server, Place : string;

// Whether a host of the proxy text is this machine: "host:port", or "scheme=host:port" items
// joined with ";".
function NamesLoopback(S : string) : boolean;
var
  Rest, Item, H : string;
  P : integer;
begin
  Result := false;
  Rest := LowerCase(Trim(S)) + ';';
  while Rest <> '' do
  begin
    P := Pos(';', Rest);
    Item := Trim(Copy(Rest, 1, P - 1));
    Delete(Rest, 1, P);
    P := Pos('=', Item);
    if P > 0 then Item := Trim(Copy(Item, P + 1, Length(Item)));
    P := Pos('://', Item);
    if P > 0 then Item := Copy(Item, P + 3, Length(Item));
    if (Copy(Item, 1, 5) = '[::1]') or (Copy(Item, 1, 3) = '::1') then Result := true;
    H := Item;
    P := Pos('/', H);
    if P > 0 then H := Copy(H, 1, P - 1);
    P := Pos(':', H);
    if P > 0 then H := Copy(H, 1, P - 1);
    if (H = 'localhost') or (Copy(H, 1, 4) = '127.') then Result := true;
  end;
end;

begin
  if not RegKeyParamExists('HKCU', Key, 'ProxyEnable') then exit;
  if RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') <> 1 then exit;
  Server := RegKeyStrParamRead('HKCU', Key, 'ProxyServer');
  if Trim(Server) = '' then exit;
  Place := 'HKEY_CURRENT_USER\' + Key + ', ProxyEnable';
  AddToLog('$YTK2414: ' + Place + ' = 1, ProxyServer = "' + Server + '"', 2);
  AddSyscheckMenu('$YTK2414: ' + Place, ' RegKeyIntParamWrite(''HKCU'', ' + QuotedLiteral(Key) + ', ''ProxyEnable'', 0);', 0);
  if AFileName <> 'FIX' then exit;
  if not NamesLoopback(Server) then
    AddToLog(' >>> $YTK5508: ' + Place, 1)
  else
  begin
    RegKeyIntParamWrite('HKCU', Key, 'ProxyEnable', 0);
    if RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 0 then
      AddToLog(' >>> $YTK2690: ' + Place, 2)
    else
      AddToLog(' >>> $YTK5500: ' + Place, 10);
  end;
end.
