// The local security authority loads the DLL of every authentication, notification and security
// package its lists name (Lsa: Authentication Packages, Notification Packages, Security
// Packages; Lsa\OSConfig: Security Packages; SecurityProviders) into lsass.exe, where it sees
// every password set or typed: a notification package beside the system's scecli is how a
// password filter steals them. Each entry is a bare name of the system folder. Windows' own
// entries (msv1_0, kerberos, schannel, scecli, rassfm, ...) raise nothing; an entry beside them
// is named, with its list's cure line (the list without it); the fixing run takes out an entry
// whose DLL lies in a folder a user can write, was found by the scan or is gone, and leaves one
// of installed software (a password filter of a company's identity product).
const
  Lsa = 'SYSTEM\CurrentControlSet\Control\Lsa';
  Providers = 'SYSTEM\CurrentControlSet\Control\SecurityProviders';

{$USE places}

// A list (entries each followed by #0) of AValue at AKey, written back as a multi-string, or
// with AMulti false as one text whose entries ASep joins.
procedure CheckList(AKey, AValue, AList, ASep : string; AMulti : boolean);
var
  Rest, Item, Shown, Offered, Kept, Written, Place : string;
  P, Undone, Left : integer;
  Verdict : integer;
begin
  Rest := AList;
  Shown := '';
  Offered := '';
  Kept := '';
  Undone := 0;
  Left := 0;
  while Rest <> '' do begin
    P := Pos(#0, Rest);
    Item := Copy(Rest, 1, P - 1);
    Delete(Rest, 1, P);
    Verdict := FileVerdict(RegisteredFile(Item, '.dll', false));
    if Verdict = PlaceNothing then begin
      Offered := Offered + Item + #0;
      Kept := Kept + Item + #0;
      continue;
    end;
    if Shown <> '' then Shown := Shown + ', ';
    Shown := Shown + Item;
    if Verdict = PlaceUndone then Undone := Undone + 1 else begin
      Kept := Kept + Item + #0;
      Left := Left + 1;
    end;
  end;
  if Shown = '' then exit;
  Place := 'HKEY_LOCAL_MACHINE\' + AKey + ', ' + AValue;
  if AMulti then
    Finding('$YTK8703', Place, '"' + Shown + '"', ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(AKey) + ', ' +
      QuotedLiteral(AValue) + ', ''REG_MULTI_SZ'', ' + QuotedLiteral(Offered) + ');')
  else
    Finding('$YTK8703', Place, '"' + Shown + '"', ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(AKey) + ', ' +
      QuotedLiteral(AValue) + ', ' + QuotedLiteral(StringReplace(Copy(Offered, 1, Length(Offered) - 1), #0, ASep)) + ');');
  if AFileName <> 'FIX' then exit;
  if Undone > 0 then begin
    if AMulti then begin
      RegKeyParamWrite('HKLM', AKey, AValue, 'REG_MULTI_SZ', Kept);
      MultiStringEntries('HKLM', AKey, AValue, Written);
      Outcome(Written = Kept, Place);
    end else begin
      Written := StringReplace(Copy(Kept, 1, Length(Kept) - 1), #0, ASep);
      RegKeyStrParamWrite('HKLM', AKey, AValue, Written);
      Outcome(RegKeyStrParamRead('HKLM', AKey, AValue) = Written, Place);
    end;
  end;
  if Left > 0 then LeftOnPurpose(Place);
end;

var
  Names : TStringList;
  I : integer;
  List, Text, Item : string;
  P : integer;

begin
  Names := TStringList.Create;
  try
    Names.Add('Authentication Packages');
    Names.Add('Notification Packages');
    Names.Add('Security Packages');
    for I := 0 to Names.Count - 1 do
      if MultiStringEntries('HKLM', Lsa, Names[I], List) and (List <> '') then
        CheckList(Lsa, Names[I], List, '', true);
    if MultiStringEntries('HKLM', Lsa + '\OSConfig', 'Security Packages', List) and (List <> '') then
      CheckList(Lsa + '\OSConfig', 'Security Packages', List, '', true);
    // The security providers' list is one text: "credssp.dll, pwdssp.dll".
    Text := RegKeyStrParamRead('HKLM', Providers, 'SecurityProviders');
    List := '';
    Text := StringReplace(Text, ';', ',') + ',';
    while Text <> '' do begin
      P := Pos(',', Text);
      Item := Trim(Copy(Text, 1, P - 1));
      Delete(Text, 1, P);
      if Item <> '' then List := List + Item + #0;
    end;
    if List <> '' then CheckList(Providers, 'SecurityProviders', List, ', ', false);
  finally
    Names.Free;
  end;
end.
