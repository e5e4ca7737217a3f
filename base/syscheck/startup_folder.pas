// Explorer starts everything in the Startup folder at logon and takes the folder from the
// Startup value of the user's User Shell Folders (Common Startup for all users). Windows and
// Wine keep it under the Start menu's Programs folder; a Startup moved elsewhere makes a folder
// of the malware's choosing, often a hidden one, the place every logon runs. On a machine run by
// a domain or an update server the folders are redirected by the company's policy: named and
// offered, and left.

{$USE findings}
{$USE evidence}

var
  Roots, Full, Values, Wanted : array[0..1] of string;
  I : integer;
  Key, V, L, Tail : string;
begin
  Key := 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders';
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER'; Values[0] := 'Startup';
  Wanted[0] := '%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE'; Values[1] := 'Common Startup';
  Wanted[1] := '%ProgramData%\Microsoft\Windows\Start Menu\Programs\Startup';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead(Roots[I], Key, Values[I]);
    if Trim(V) = '' then continue;
    L := LowerCase(ExcludeTrailingBackslash(Trim(V)));
    // Windows XP keeps it under the profile with localised names ("Главное меню\Программы\Автозагрузка").
    Tail := '\start menu\programs\startup';
    if Copy(L, Length(L) - Length(Tail) + 1, Length(Tail)) = Tail then continue;
    Tail := '\' + AnsiLowerCase('Автозагрузка');
    if Copy(L, Length(L) - Length(Tail) + 1, Length(Tail)) = Tail then continue;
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
end.
