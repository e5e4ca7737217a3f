// The browsers' own policies (Software\Policies of the user and of the machine) set the home page
// and the search engine, and the user can no longer change them: browser hijackers write them
// for that. Windows and the browsers set none. On a machine run by a domain or an update server,
// and for an address of the intranet or the local network, they are the company's: named and
// offered, and left. Elsewhere a policy page is a hijacker's (the browsers even ignore some of
// these policies on a machine no domain runs) and goes. RestoreOnStartup 4 opens the pages listed
// under RestoreOnStartupURLs at every start: the two go together, judged by the listed pages.
{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys, Values, Urls : TStringList;
  R, K, N : integer;
  V, Place : string;

// RestoreOnStartup 4 of AKey under ARoot with its list of pages: named with the pages, offered
// for removal with them, and removed unless the machine is managed or every page is the
// intranet's.
procedure CheckRestore(ARoot, AFull, AKey : string);
var
  J : integer;
  Shown, Cure, List : string;
  Own : boolean;
begin
  if not RegKeyParamExists(ARoot, AKey, 'RestoreOnStartup') then exit;
  if RegKeyIntParamRead(ARoot, AKey, 'RestoreOnStartup') <> 4 then exit;
  List := AKey + '\RestoreOnStartupURLs';
  Urls.Clear;
  RegKeyEnumVal(ARoot, List, Urls);
  Shown := '4';
  Cure := ' RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ', ''RestoreOnStartup'');';
  Own := true;
  for J := 0 to Urls.Count - 1 do
  begin
    V := RegKeyStrParamRead(ARoot, List, Urls[J]);
    Shown := Shown + ', "' + V + '"';
    Cure := Cure + ' RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(List) + ', ' + QuotedLiteral(Urls[J]) + ');';
    if not IsPrivateAddress(V) then Own := false;
  end;
  Place := AFull + '\' + AKey + ', RestoreOnStartup';
  Finding('$YTK7602', Place, Shown, Cure);
  if AFileName <> 'FIX' then exit;
  if IsManagedMachine or Own then
  begin
    LeftOnPurpose(Place);
    exit;
  end;
  for J := 0 to Urls.Count - 1 do RegKeyParamDel(ARoot, List, Urls[J]);
  DeleteFound(ARoot, AKey, 'RestoreOnStartup', Place);
end;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Keys := TStringList.Create;
  Values := TStringList.Create;
  Urls := TStringList.Create;
  try
    Roots.Add('HKLM'); Full.Add('HKEY_LOCAL_MACHINE');
    Roots.Add('HKCU'); Full.Add('HKEY_CURRENT_USER');
    Keys.Add('SOFTWARE\Policies\Google\Chrome');
    Keys.Add('SOFTWARE\Policies\Microsoft\Edge');
    Keys.Add('SOFTWARE\Policies\Chromium');
    Values.Add('HomepageLocation');
    Values.Add('NewTabPageLocation');
    Values.Add('DefaultSearchProviderSearchURL');
    for R := 0 to Roots.Count - 1 do
      for K := 0 to Keys.Count - 1 do
        CheckRestore(Roots[R], Full[R], Keys[K]);
    for R := 0 to Roots.Count - 1 do
      for K := 0 to Keys.Count - 1 do
        for N := 0 to Values.Count - 1 do
        begin
          V := RegKeyStrParamRead(Roots[R], Keys[K], Values[N]);
          if Trim(V) = '' then continue;
          Place := Full[R] + '\' + Keys[K] + ', ' + Values[N];
          Finding('$YTK7602', Place, '"' + V + '"', ' RegKeyParamDel(' + QuotedLiteral(Roots[R]) + ', ' +
            QuotedLiteral(Keys[K]) + ', ' + QuotedLiteral(Values[N]) + ');');
          if AFileName <> 'FIX' then continue;
          if IsManagedMachine or IsPrivateAddress(V) then
            LeftOnPurpose(Place)
          else
          begin
            RegKeyParamDel(Roots[R], Keys[K], Values[N]);
            Outcome(not RegKeyParamExists(Roots[R], Keys[K], Values[N]), Place);
          end;
        end;
  finally
    Roots.Free;
    Full.Free;
    Keys.Free;
    Values.Free;
    Urls.Free;
  end;
end.
