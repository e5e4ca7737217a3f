// The hosts file answers name look-ups before any DNS server. Windows ships it with comments and,
// at most, localhost on the loopback addresses. A line that sends a name to no address (0.0.0.0,
// 127.0.0.1, ::) is a block: block lists of thousands of ad and tracker names are made that way
// on purpose, and are summed up in one line. Every other line sends a name to an address of the
// file's choosing, which trojans use to send banks and update servers to their own hosts: each
// one is named, wherever it stands in the file, and the cure line removes exactly those lines,
// keeping the blocks and the comments (a copy of the file goes into the backup first). A file is
// no registry value, so it is only reported. The resolver reads a file of any length, so a hijack
// can sit behind megabytes of padding: a file not read to its end is a finding of its own.
var
  Lines : TStringList;
  I, P, Blocks, Unread : integer;
  Hosts, L, Addr, Names, Cure : string;

function IsBlock(AAddr : string) : boolean;
begin
  Result := Pos('|' + LowerCase(AAddr) + '|', '|0.0.0.0|127.0.0.1|::|::1|0:0:0:0:0:0:0:0|0:0:0:0:0:0:0:1|') > 0;
end;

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
    Blocks := 0;
    Cure := '';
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
      if Trim(Names) = '' then continue;
      if IsBlock(Addr) then begin
        Blocks := Blocks + 1;
        continue;
      end;
      AddToLog('$YTK2413: ' + Hosts + ': ' + L, 2);
      if Cure <> '' then Cure := Cure + ' + #13#10 + ';
      Cure := Cure + QuotedLiteral(L);
    end;
    if Blocks > 0 then AddToLog('$YTK8719 ' + IntToStr(Blocks) + ' (' + Hosts + ')', 1);
    if Cure <> '' then AddSyscheckMenu('$YTK2413: ' + Hosts, ' RemoveHostsLines(' + Cure + ');', 0);
  finally
    Lines.Free;
  end;
end.
