// The hosts file answers name look-ups before any DNS server. Windows ships it with comments and,
// at most, localhost on the loopback addresses; every other line sends a name to an address of
// the file's choosing, which trojans use to send banks and update servers to their own hosts or
// to nowhere. A file is no registry value, so it is only reported: the cure line empties it.
// The resolver reads a file of any length, so a hijack can sit behind megabytes of padding:
// the lines within the host's cap are judged, and a file not read to its end is a finding.
var
  Lines : TStringList;
  I, P, Count, Unread : integer;
  Hosts, L, Addr, Names : string;
begin
  Hosts := GetHostsFileName;
  if not FileExists(Hosts) then exit;
  Lines := TStringList.Create;
  try
    Unread := LoadHostsFile(Lines);
    if Unread <> 0 then
    begin
      if Unread > 0 then AddToLog('$YTK5100: ' + Hosts + ' ($YTK5101 ' + IntToStr(Unread) + ')', 2)
      else AddToLog('$YTK5100: ' + Hosts, 2);
    end;
    Count := 0;
    for I := 0 to Lines.Count - 1 do
    begin
      if Lines[I] = '' then continue;  // padding costs no more than it must
      L := Trim(StringReplace(Lines[I], #9, ' '));
      P := Pos('#', L);
      if P > 0 then L := Trim(Copy(L, 1, P - 1));
      if L = '' then continue;
      P := Pos(' ', L);
      if P = 0 then continue;
      Addr := Copy(L, 1, P - 1);
      Names := ' ' + LowerCase(Trim(Copy(L, P + 1, Length(L)))) + ' ';
      Names := StringReplace(Names, ' localhost.localdomain ', ' ');
      Names := StringReplace(Names, ' localhost ', ' ');
      if ((Addr = '127.0.0.1') or (Addr = '::1')) and (Trim(Names) = '') then continue;
      Count := Count + 1;
      // A file of thousands of lines is named by its first lines and its count.
      if Count <= 20 then AddToLog('$YTK2413: ' + Hosts + ': ' + L, 2);
    end;
    if (Count = 0) and (Unread = 0) then exit;
    if Count > 20 then AddToLog('$YTK2413: ' + Hosts + ', $YTK3820 ' + IntToStr(Count), 2);
    AddSyscheckMenu('$YTK2413: ' + Hosts, ' ClearHostsFile;', 0);
  finally
    Lines.Free;
  end;
end.
