// Explorer starts everything in the Startup folder at logon and takes the folder from the
// Startup value of the user's User Shell Folders (Common Startup for all users). Windows and
// Wine keep it under the Start menu's Programs folder; a Startup moved elsewhere makes a folder
// of the malware's choosing, often a hidden one, the place every logon runs. On a machine run by
// a domain or an update server the folders are redirected by the company's policy: named and
// offered, and left. The folder is judged as a whole path against its known folder's default.

{$USE findings}
{$USE evidence}

// Whether AValue names the known folder's own place, as a whole path: the default of Windows
// (or of Windows XP, under the profile, also with its localised names) with its variables put in,
// letter case, a closing backslash and doubled backslashes aside. A folder of the same tail
// elsewhere (C:\Users\Public\Start Menu\Programs\Startup for the user's) is another folder.
function Canonical(APath : string) : string;
var s : string;
begin
  s := AnsiLowerCase(ExpandedPath(APath));
  while Pos('\\', Copy(s, 2, Length(s))) > 0 do s := Copy(s, 1, 1) + StringReplace(Copy(s, 2, Length(s)), '\\', '\');
  Result := ExcludeTrailingBackslash(s);
end;

function IsOwnFolder(AValue, AProfile : string; ADefaults : TStringList) : boolean;
var J : integer; v, p : string;
begin
  v := Canonical(AValue);
  Result := false;
  for J := 0 to ADefaults.Count - 1 do
    if v = Canonical(ADefaults[J]) then Result := true;
  if Result then exit;
  // Windows XP keeps it under the profile with localised names ("Главное меню\Программы\Автозагрузка").
  p := Canonical(AProfile) + '\';
  Result := (Length(p) > 3) and (Copy(v, 1, Length(p)) = p) and (Pos('\', Copy(v, Length(p) + 1, Length(v))) > 0) and
            (Copy(v, Length(v) - Length(AnsiLowerCase('\Автозагрузка')) + 1, Length(v)) = AnsiLowerCase('\Автозагрузка'));
end;

var
  Roots, Full, Values, Wanted, Profiles : array[0..1] of string;
  Defaults : array[0..1] of TStringList;
  I : integer;
  Key, V : string;
begin
  Key := 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders';
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER'; Values[0] := 'Startup';
  Wanted[0] := '%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup';
  Profiles[0] := '%USERPROFILE%';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE'; Values[1] := 'Common Startup';
  Wanted[1] := '%ProgramData%\Microsoft\Windows\Start Menu\Programs\Startup';
  Profiles[1] := '%ALLUSERSPROFILE%';
  Defaults[0] := TStringList.Create;
  Defaults[1] := TStringList.Create;
  try
    Defaults[0].Add(Wanted[0]);
    Defaults[0].Add('%APPDATA%\Microsoft\Windows\Start Menu\Programs\Startup');
    Defaults[0].Add('%USERPROFILE%\Start Menu\Programs\Startup');
    Defaults[1].Add(Wanted[1]);
    Defaults[1].Add('%ALLUSERSPROFILE%\Start Menu\Programs\Startup');
    for I := 0 to 1 do
    begin
      V := RegKeyStrParamRead(Roots[I], Key, Values[I]);
      if (Trim(V) = '') or IsOwnFolder(V, Profiles[I], Defaults[I]) then continue;
      Finding('$YTK2424', Full[I] + '\' + Key + ', ' + Values[I], '"' + V + '"',
        ' RegKeyParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ' + QuotedLiteral(Values[I]) +
        ', ''REG_EXPAND_SZ'', ' + QuotedLiteral(Wanted[I]) + ');');
      if AFileName <> 'FIX' then continue;
      if IsManagedMachine then
        LeftOnPurpose(Full[I] + '\' + Key + ', ' + Values[I])
      else
      begin
        RegKeyParamWrite(Roots[I], Key, Values[I], 'REG_EXPAND_SZ', Wanted[I]);
        Outcome(RegKeyStrParamRead(Roots[I], Key, Values[I]) = Wanted[I], Full[I] + '\' + Key + ', ' + Values[I]);
      end;
    end;
  finally
    Defaults[0].Free;
    Defaults[1].Free;
  end;
end.
