// NameServer, for the whole machine and per network interface, holds DNS servers typed in by
// hand, for IPv4 (Tcpip) and for IPv6 (Tcpip6); an empty value lets the network's own (DHCP)
// servers answer. Windows leaves them empty; DNS changers write their own servers there, which
// then answer for every name the user looks up. Servers of the local network (a private or
// link-local range: a DNS filter, the company's resolver), servers of an interface with a fixed
// address (EnableDHCP 0: a domain member needs them to find its controller) and any server of a
// machine run by a domain or an update server are set up on purpose: they are reported and never
// cleared automatically; so are the well-known public resolvers people choose for themselves
// (resolvers). Other servers typed in beside a DHCP address are cleared.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
  Key6 = 'SYSTEM\CurrentControlSet\Services\Tcpip6\Parameters';

{$USE findings}
{$USE evidence}
{$USE resolvers}

var
  Names : TStringList;
  I : integer;

procedure Check(K : string; FixedAddress : boolean);
var
  V, Place : string;
begin
  V := RegKeyStrParamRead('HKLM', K, 'NameServer');
  if Trim(V) = '' then exit;
  Place := 'HKEY_LOCAL_MACHINE\' + K + ', NameServer';
  Finding('$YTK2416', Place, '"' + V + '"', ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(K) + ', ''NameServer'', '''');');
  if AFileName <> 'FIX' then exit;
  if FixedAddress or AllChosenOrPrivate(V) or IsManagedMachine then
    LeftOnPurpose(Place)
  else
  begin
    RegKeyStrParamWrite('HKLM', K, 'NameServer', '');
    Outcome(Trim(RegKeyStrParamRead('HKLM', K, 'NameServer')) = '', Place);
  end;
end;

procedure CheckInterfaces(Base : string);
begin
  Names.Clear;
  if RegKeyEnumKey('HKLM', Base + '\Interfaces', Names) then
    for I := 0 to Names.Count - 1 do
      Check(Base + '\Interfaces\' + Names[I],
        RegKeyParamExists('HKLM', Base + '\Interfaces\' + Names[I], 'EnableDHCP') and
        (RegKeyIntParamRead('HKLM', Base + '\Interfaces\' + Names[I], 'EnableDHCP') = 0));
end;

begin
  Check(Key, false);
  Check(Key6, false);
  Names := TStringList.Create;
  try
    CheckInterfaces(Key);
    CheckInterfaces(Key6);
  finally
    Names.Free;
  end;
end.
