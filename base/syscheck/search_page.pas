// The browser sends what the user types in its address bar to Search Page (Default_Search_URL
// after a reset).
// Windows and Wine set an address of their makers or about:blank; a page of some other host
// was set by the user or by an adware installer, and is reported for the technician to judge.
// Pages of the common search engines count as the user's own choice.
// A policy Search Page (the machine's or the user's) is used in the preference's place: with one
// set, resetting the preference would change nothing the browser does. The repair then says so
// and leaves both, and the report's script offers the policy value's removal beside the reset.
const
  Key = 'Software\Microsoft\Internet Explorer\Main';
  PolicyKey = 'Software\Policies\Microsoft\Internet Explorer\Main';
var
  Roots, Full, Values : array[0..1] of string;
  I, J : integer;
  V, Policies : string;
  PoliciesOffered : boolean;

function KnownPage(Url : string) : boolean;
var
  U, Host, D : string;
  P, K : integer;
  Known : array[0..6] of string;
begin
  U := LowerCase(Trim(Url));
  Result := (U = '') or (Copy(U, 1, 6) = 'about:') or (Copy(U, 1, 6) = 'res://');
  if Result then exit;
  P := Pos('://', U);
  if P > 0 then Host := Copy(U, P + 3, Length(U)) else Host := U;
  for K := 1 to Length(Host) do
    if (Host[K] = '/') or (Host[K] = ':') or (Host[K] = '?') or (Host[K] = '#') then
    begin
      Host := Copy(Host, 1, K - 1);
      break;
    end;
  Known[0] := 'microsoft.com'; Known[1] := 'msn.com'; Known[2] := 'bing.com'; Known[3] := 'live.com';
  Known[4] := 'google.com'; Known[5] := 'yandex.ru'; Known[6] := 'winehq.org';
  for K := 0 to 6 do
  begin
    D := Known[K];
    if (Host = D) or ((Length(Host) > Length(D)) and (Copy(Host, Length(Host) - Length(D), Length(D) + 1) = '.' + D)) then
      Result := true;
  end;
end;

// The policy values set that decide the search page in the preference's place, as one text
// ('' when none); each is offered once for removal when AOffer is set.
function OverridingPolicies(AOffer : boolean) : string;
var K : integer;
begin
  Result := '';
  for K := 0 to 1 do
    if Trim(RegKeyStrParamRead(Roots[K], PolicyKey, 'Search Page')) <> '' then
    begin
      if Result <> '' then Result := Result + '; ';
      Result := Result + Full[K] + '\' + PolicyKey + ', Search Page';
      if AOffer then
        AddSyscheckMenu('$YTK2418: ' + Full[K] + '\' + PolicyKey + ', Search Page',
          ' RegKeyParamDel(' + QuotedLiteral(Roots[K]) + ', ' + QuotedLiteral(PolicyKey) + ', ''Search Page'');', 0);
    end;
end;

begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Values[0] := 'Search Page'; Values[1] := 'Default_Search_URL';
  PoliciesOffered := false;
  for I := 0 to 1 do
    for J := 0 to 1 do
    begin
      V := RegKeyStrParamRead(Roots[I], Key, Values[J]);
      if KnownPage(V) then continue;
      AddToLog('$YTK2418: ' + Full[I] + '\' + Key + ', ' + Values[J] + ' = "' + V + '"', 2);
      AddSyscheckMenu('$YTK2418: ' + Full[I] + '\' + Key + ', ' + Values[J],
        ' RegKeyStrParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ' + QuotedLiteral(Values[J]) + ', ''http://go.microsoft.com/fwlink/?LinkId=54896'');', 0);
      // Default_Search_URL is only what a reset puts back: no policy stands in its place.
      Policies := '';
      if J = 0 then
      begin
        Policies := OverridingPolicies(not PoliciesOffered);
        PoliciesOffered := true;
      end;
      if (AFileName = 'FIX') and (Policies <> '') then
        AddToLog(' >>> $YTK7502: ' + Full[I] + '\' + Key + ', ' + Values[J] + ' (' + Policies + ')', 10)
      else if AFileName = 'FIX' then
      begin
        RegKeyStrParamWrite(Roots[I], Key, Values[J], 'http://go.microsoft.com/fwlink/?LinkId=54896');
        if RegKeyStrParamRead(Roots[I], Key, Values[J]) = 'http://go.microsoft.com/fwlink/?LinkId=54896' then
          AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', ' + Values[J], 2)
        else
          AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Key + ', ' + Values[J], 10);
      end;
    end;
end.
