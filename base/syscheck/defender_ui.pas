// Malware that switched the system's own anti-malware off keeps the user from seeing it: the
// security center's lock-down policies hide the pages of virus, firewall and browser protection
// (UILockdown), its tray icon goes (HideSystray), and the Settings app's page list hides the
// security page (SettingsPageVisibility "hide:...;windowsdefender", the machine's and the
// user's). Windows sets none of them. With another anti-virus program registered with the
// security center, or on a machine run by a domain or an update server, they are set on purpose:
// named and offered, and left. Elsewhere they go: the number values are deleted, and the security
// page is taken out of the page list (the list goes when nothing else is left in it).
const
  Center = 'SOFTWARE\Policies\Microsoft\Windows Defender Security Center\';
  Pages = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

{$USE places}

var
  Keys, Values, Roots, Full, Prefix : TStringList;
  I, R, V, P : integer;
  Repair : boolean;
  Key, Text, Rest, Item, Kept, Head, Place, Cure : string;

begin
  Keys := TStringList.Create;
  Values := TStringList.Create;
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  try
    Repair := not (IsManagedMachine or ThirdPartyAntivirus);
    Keys.Add('SOFTWARE\Policies\Microsoft\Windows Defender\UX Configuration'); Values.Add('UILockdown');
    Keys.Add(Center + 'Virus and threat protection'); Values.Add('UILockdown');
    Keys.Add(Center + 'Firewall and network protection'); Values.Add('UILockdown');
    Keys.Add(Center + 'App and browser protection'); Values.Add('UILockdown');
    Keys.Add(Center + 'Systray'); Values.Add('HideSystray');
    for I := 0 to Keys.Count - 1 do
    begin
      if not RegKeyParamExists('HKLM', Keys[I], Values[I]) then continue;
      V := RegKeyIntParamRead('HKLM', Keys[I], Values[I]);
      if V = 0 then continue;
      CureNumber('HKLM', 'HKEY_LOCAL_MACHINE', Keys[I], Values[I], '$YTK8717', V, -1, Repair);
    end;
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    for R := 0 to Roots.Count - 1 do
    begin
      if Roots[R] = 'HKLM' then Key := 'SOFTWARE' + Copy(Pages, 9, MaxInt) else Key := Prefix[R] + Pages;
      Text := Trim(RegKeyStrParamRead(Roots[R], Key, 'SettingsPageVisibility'));
      if LowerCase(Copy(Text, 1, 5)) <> 'hide:' then continue;
      Head := Copy(Text, 1, 5);
      Rest := Copy(Text, 6, MaxInt) + ';';
      Kept := '';
      P := 0;
      while Rest <> '' do begin
        V := Pos(';', Rest);
        Item := Trim(Copy(Rest, 1, V - 1));
        Delete(Rest, 1, V);
        if Item = '' then continue;
        if Pos('windowsdefender', LowerCase(Item)) = 1 then P := P + 1
        else begin
          if Kept <> '' then Kept := Kept + ';';
          Kept := Kept + Item;
        end;
      end;
      if P = 0 then continue;
      Place := Full[R] + '\' + Key + ', SettingsPageVisibility';
      if Kept = '' then Cure := ValueCure(Roots[R], Key, 'SettingsPageVisibility', -1)
      else Cure := ' RegKeyStrParamWrite(' + QuotedLiteral(Roots[R]) + ', ' + QuotedLiteral(Key) +
        ', ''SettingsPageVisibility'', ' + QuotedLiteral(Head + Kept) + ');';
      Finding('$YTK8717', Place, '"' + Text + '"', Cure);
      if AFileName <> 'FIX' then continue;
      if not Repair then LeftOnPurpose(Place)
      else if Kept = '' then DeleteFound(Roots[R], Key, 'SettingsPageVisibility', Place)
      else begin
        RegKeyStrParamWrite(Roots[R], Key, 'SettingsPageVisibility', Head + Kept);
        Outcome(RegKeyStrParamRead(Roots[R], Key, 'SettingsPageVisibility') = Head + Kept, Place);
      end;
    end;
  finally
    Keys.Free;
    Values.Free;
    Roots.Free;
    Full.Free;
    Prefix.Free;
  end;
end.
