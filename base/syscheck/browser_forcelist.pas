// The browsers' ExtensionInstallForcelist policy (Chrome, Edge, Chromium, Brave; the machine's, the
// user's and every other loaded user's) installs every extension it lists and keeps the user
// from removing it: an entry is "id" or "id;update address". Adware writes one whose update
// address is its own server, so that the browser loads whatever that server sends. An extension
// from the browser's store (no address, or the store's own) is named and offered, and left, as a
// company forces its own extensions from the store; so is one whose address is the intranet's or
// a file outside the folders a user can write, and on a machine run by a domain or an update
// server any entry. Elsewhere an address other than the store's is a hijacker's: the entry goes.
// An address in a folder a user can write or a file the scan found goes on every machine.
{$USE places}

var
  Roots, Full, Prefix, Keys, Names : TStringList;
  R, K, I, P, Verdict : integer;
  Key, V, Url, F, Place : string;

function IsStore(AUrl : string) : boolean;
var u : string;
begin
  u := LowerCase(Trim(AUrl));
  Result := (u = '') or (Pos('https://clients2.google.com/service/update2/crx', u) = 1) or
    (Pos('https://edge.microsoft.com/extensionwebstorebase/v1/crx', u) = 1);
end;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Keys := TStringList.Create;
  Names := TStringList.Create;
  try
    Keys.Add('Software\Policies\Google\Chrome\ExtensionInstallForcelist');
    Keys.Add('Software\Policies\Microsoft\Edge\ExtensionInstallForcelist');
    Keys.Add('Software\Policies\Chromium\ExtensionInstallForcelist');
    Keys.Add('Software\Policies\BraveSoftware\Brave\ExtensionInstallForcelist');
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    for R := 0 to Roots.Count - 1 do
      for K := 0 to Keys.Count - 1 do
      begin
        Key := Prefix[R] + Keys[K];
        if Roots[R] = 'HKLM' then Key := 'SOFTWARE' + Copy(Key, 9, MaxInt);
        Names.Clear;
        if not RegKeyEnumVal(Roots[R], Key, Names) then continue;
        for I := 0 to Names.Count - 1 do
        begin
          V := Trim(RegKeyStrParamRead(Roots[R], Key, Names[I]));
          if V = '' then continue;
          P := Pos(';', V);
          if P > 0 then Url := Trim(Copy(V, P + 1, MaxInt)) else Url := '';
          F := '';
          if LowerCase(Copy(Url, 1, 8)) = 'file:///' then F := StringReplace(Copy(Url, 9, MaxInt), '/', '\')
          else if (Copy(Url, 2, 2) = ':\') or (Copy(Url, 1, 2) = '\\') or (Copy(Url, 1, 1) = '%') then F := Url;
          if F <> '' then F := ExpandedPath(F);
          if IsStore(Url) then Verdict := PlaceKept
          else if (F <> '') and (NamesDeleted(F) or IsUserWritableFolder(F)) then Verdict := PlaceUndone
          else if IsManagedMachine or (F <> '') or IsPrivateAddress(Url) then Verdict := PlaceKept
          else Verdict := PlaceUndone;
          Place := Full[R] + '\' + Key + ', ' + Names[I];
          JudgeEntry('$YTK8715', Roots[R], Key, Names[I], Place, '"' + V + '"', Verdict);
        end;
      end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Keys.Free;
    Names.Free;
  end;
end.
