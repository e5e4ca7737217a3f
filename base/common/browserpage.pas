// A page of the browser's preferences (the user's and the machine's), its reset value, and the
// policy values that decide it in the preference's place. Windows and Wine set an address of
// their makers or about:blank; a page of some other host was set by the user or by an adware
// installer, and is reported for the technician to judge. Pages of the common search engines
// count as the user's own choice. With a policy set, resetting the preference would change
// nothing the browser does: the repair then says so and leaves both, and the report's script
// offers the policy values' removal beside the reset. A page of the intranet, the local network
// or this machine (a company's portal, a router's or a local tool's page) is the user's or the
// company's own on any machine: named and offered, and left, unless its address disguises its
// host.
{$USE evidence}

function KnownPage(Url : string) : boolean;
var
  U, Host, D : string;
  K : integer;
  Known : array[0..6] of string;
begin
  U := LowerCase(Trim(Url));
  Result := (U = '') or (Copy(U, 1, 6) = 'about:') or (Copy(U, 1, 6) = 'res://');
  if Result then exit;
  // Cut as browsers cut it: "\" and "@" end a host too, so "http://x\.google.com/" is x's.
  Host := UrlHost(U);
  Known[0] := 'microsoft.com'; Known[1] := 'msn.com'; Known[2] := 'bing.com'; Known[3] := 'live.com';
  Known[4] := 'google.com'; Known[5] := 'yandex.ru'; Known[6] := 'winehq.org';
  for K := 0 to 6 do
  begin
    D := Known[K];
    if (Host = D) or ((Length(Host) > Length(D)) and (Copy(Host, Length(Host) - Length(D), Length(D) + 1) = '.' + D)) then
      Result := true;
  end;
end;

// An address whose host part holds "\" or "@" ("http://x\.google.com/",
// "http://www.google.com@x.example/") opens another host than the name it shows: a disguise,
// never a company's own page, whatever host it opens.
function DisguisedPage(Url : string) : boolean;
var
  U : string;
  P : integer;
begin
  U := Trim(Url);
  P := Pos('://', U);
  if P > 0 then U := Copy(U, P + 3, Length(U) - P - 2);
  P := Pos('/', U);
  if P > 0 then U := Copy(U, 1, P - 1);
  P := Pos('?', U);
  if P > 0 then U := Copy(U, 1, P - 1);
  P := Pos('#', U);
  if P > 0 then U := Copy(U, 1, P - 1);
  Result := (Pos('\', U) > 0) or (Pos('@', U) > 0);
end;

// Adds the policy place to AList ('; ' between places) and offers its removal when AOffer is set.
procedure AddOverridingPolicy(var AList : string; ATag, ARoot, AFullRoot, AKey, AValue : string; AOffer : boolean);
begin
  if AList <> '' then AList := AList + '; ';
  AList := AList + AFullRoot + '\' + AKey + ', ' + AValue;
  if AOffer then
    AddSyscheckMenu(ATag + ': ' + AFullRoot + '\' + AKey + ', ' + AValue,
      ' RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(AValue) + ');', 0);
end;

// The policy values set that decide the page in the preference's place, as one text ('' when
// none): APolicyValue of APolicyKey as a text, and ALockValue of ALockKey (none when ALockKey
// is '') as a number other than 0; each is offered once for removal when AOffer is set.
function OverridingPolicies(ATag, APolicyKey, APolicyValue, ALockKey, ALockValue : string; AOffer : boolean) : string;
var
  K : integer;
  Roots, Full : array[0..1] of string;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Result := '';
  for K := 0 to 1 do
  begin
    if Trim(RegKeyStrParamRead(Roots[K], APolicyKey, APolicyValue)) <> '' then
      AddOverridingPolicy(Result, ATag, Roots[K], Full[K], APolicyKey, APolicyValue, AOffer);
    if ALockKey <> '' then
      if RegKeyParamExists(Roots[K], ALockKey, ALockValue) and (RegKeyIntParamRead(Roots[K], ALockKey, ALockValue) <> 0) then
        AddOverridingPolicy(Result, ATag, Roots[K], Full[K], ALockKey, ALockValue, AOffer);
  end;
end;

// Checks APage and AResetPage of AKey under both roots; a page of an unknown host is named with
// ATag, offered for reset to ABlank, and reset to it by the fixing run unless a policy decides
// APage in its place. AResetPage is only what a reset puts back: no policy stands in its place.
procedure CheckBrowserPage(ATag, AKey, APage, AResetPage, ABlank, APolicyKey, ALockKey, ALockValue : string);
var
  Roots, Full, Values : array[0..1] of string;
  I, J : integer;
  V, Policies : string;
  PoliciesOffered : boolean;
begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Values[0] := APage; Values[1] := AResetPage;
  PoliciesOffered := false;
  for I := 0 to 1 do
    for J := 0 to 1 do
    begin
      V := RegKeyStrParamRead(Roots[I], AKey, Values[J]);
      if KnownPage(V) then continue;
      AddToLog(ATag + ': ' + Full[I] + '\' + AKey + ', ' + Values[J] + ' = "' + V + '"', 2);
      AddSyscheckMenu(ATag + ': ' + Full[I] + '\' + AKey + ', ' + Values[J],
        ' RegKeyStrParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(Values[J]) + ', ' + QuotedLiteral(ABlank) + ');', 0);
      Policies := '';
      if J = 0 then
      begin
        Policies := OverridingPolicies(ATag, APolicyKey, APage, ALockKey, ALockValue, not PoliciesOffered);
        PoliciesOffered := true;
      end;
      if (AFileName = 'FIX') and (Policies <> '') then
        AddToLog(' >>> $YTK7502: ' + Full[I] + '\' + AKey + ', ' + Values[J] + ' (' + Policies + ')', 1)
      else if (AFileName = 'FIX') and not DisguisedPage(V) and (IsPrivateAddress(V) or IsLoopbackAddress(V)) then
        AddToLog(' >>> $YTK5508: ' + Full[I] + '\' + AKey + ', ' + Values[J], 1)
      else if AFileName = 'FIX' then
      begin
        RegKeyStrParamWrite(Roots[I], AKey, Values[J], ABlank);
        if RegKeyStrParamRead(Roots[I], AKey, Values[J]) = ABlank then
          AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + AKey + ', ' + Values[J], 2)
        else
          AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + AKey + ', ' + Values[J], 10);
      end;
    end;
end;
