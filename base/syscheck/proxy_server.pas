// With ProxyEnable 1 every browser and program using the system's Internet settings sends its
// traffic through the ProxyServer named beside it. Windows leaves the proxy off. A proxy on this
// machine itself (the loopback in any spelling, or the machine's own name) is the classic
// trojan's, which reads or changes every page the user opens, when what serves it says so: the
// program listening on its port lies in a folder a user can write, was found or is gone, on any
// machine; with no program listening, on a machine no company runs. It is switched off, keeping
// the server's name, so the user can switch a proxy of their own on again. One served by an
// installed program (a filter, an endpoint agent) and one on another host (usually the
// network's own) are only reported. With the policy ProxySettingsPerUser 0 the machine's settings apply to every user
// instead of each user's own: then the machine's proxy is read too.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
  PolicyKey = 'SOFTWARE\Policies\Microsoft\Windows\CurrentVersion\Internet Settings';

{$USE findings}
{$USE evidence}

// Whether a host of the proxy text ("host:port", or "scheme=host:port" items joined with ";") is
// this machine and served by malware.
function NamesLoopback(S : string) : boolean;
var
  Rest, Item : string;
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
    if (Item <> '') and IsLoopbackAddress(Item) and LoopbackServedByMalware(Item) then Result := true;
  end;
end;

procedure CheckProxy(Root, Full : string);
var
  Server, Place : string;
begin
  if not RegKeyParamExists(Root, Key, 'ProxyEnable') then exit;
  if RegKeyIntParamRead(Root, Key, 'ProxyEnable') <> 1 then exit;
  Server := RegKeyStrParamRead(Root, Key, 'ProxyServer');
  if Trim(Server) = '' then exit;
  Place := Full + '\' + Key + ', ProxyEnable';
  Finding('$YTK2414', Place, '1, ProxyServer = "' + Server + '"',
    ' RegKeyIntParamWrite(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(Key) + ', ''ProxyEnable'', 0);');
  if AFileName <> 'FIX' then exit;
  if not NamesLoopback(Server) then
    LeftOnPurpose(Place)
  else
  begin
    RegKeyIntParamWrite(Root, Key, 'ProxyEnable', 0);
    Outcome(RegKeyIntParamRead(Root, Key, 'ProxyEnable') = 0, Place);
  end;
end;

begin
  CheckProxy('HKCU', 'HKEY_CURRENT_USER');
  if RegKeyParamExists('HKLM', PolicyKey, 'ProxySettingsPerUser') and
     (RegKeyIntParamRead('HKLM', PolicyKey, 'ProxySettingsPerUser') = 0) then
    CheckProxy('HKLM', 'HKEY_LOCAL_MACHINE');
end.
