// Explorer starts everything in the Startup folder at logon and takes the folder from the
// Startup value of the user's User Shell Folders (Common Startup for all users). Windows and
// Wine keep it under the Start menu's Programs folder; a Startup moved elsewhere makes a folder
// of the malware's choosing, often a hidden one, the place every logon runs.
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
    AddToLog('$YTK2424: ' + Full[I] + '\' + Key + ', ' + Values[I] + ' = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2424: ' + Full[I] + '\' + Key + ', ' + Values[I],
      ' RegKeyParamWrite(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ' + QuotedLiteral(Values[I]) +
      ', ''REG_EXPAND_SZ'', ' + QuotedLiteral(Wanted[I]) + ');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyParamWrite(Roots[I], Key, Values[I], 'REG_EXPAND_SZ', Wanted[I]);
      if RegKeyStrParamRead(Roots[I], Key, Values[I]) = Wanted[I] then
        AddToLog(' >>> $YTK2690: ' + Full[I] + '\' + Key + ', ' + Values[I], 2)
      else
        AddToLog(' >>> $YTK5500: ' + Full[I] + '\' + Key + ', ' + Values[I], 10);
    end;
  end;
end.
