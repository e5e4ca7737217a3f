// The public DNS resolvers people choose for themselves, for speed, privacy or filtering, as
// their operators publish them: Cloudflare (developers.cloudflare.com/1.1.1.1/ip-addresses),
// Google Public DNS (developers.google.com/speed/public-dns/docs/using), Quad9
// (www.quad9.net/service/service-addresses-and-features) and Cisco OpenDNS
// (www.opendns.com/setupguide). Typed in on a home machine they are the user's own choice, not a
// DNS changer's: named and offered, and left. Any other public server there is cleared.

// AAddress (blanks around it aside) is one of those resolvers, IPv4 or IPv6 as published.
function IsChosenResolver(AAddress : string) : boolean;
begin
  Result := Pos('|' + LowerCase(Trim(AAddress)) + '|',
    '|1.1.1.1|1.0.0.1|2606:4700:4700::1111|2606:4700:4700::1001|' +
    '8.8.8.8|8.8.4.4|2001:4860:4860::8888|2001:4860:4860::8844|' +
    '9.9.9.9|149.112.112.112|2620:fe::fe|2620:fe::9|' +
    '208.67.222.222|208.67.220.220|2620:119:35::35|2620:119:53::53|') > 0;
end;

{$USE evidence}

// Whether every address of a list (blanks or commas between them) is a chosen resolver or one
// of the local network; an empty list is none.
function AllChosenOrPrivate(V : string) : boolean;
var
  Rest, Item : string;
  P : integer;
begin
  Result := Trim(V) <> '';
  Rest := Trim(StringReplace(V, ',', ' ')) + ' ';
  while Trim(Rest) <> '' do
  begin
    Rest := TrimLeft(Rest);
    P := Pos(' ', Rest);
    Item := Copy(Rest, 1, P - 1);
    Delete(Rest, 1, P);
    if not (IsChosenResolver(Item) or IsPrivateAddress(Item)) then Result := false;
  end;
end;
