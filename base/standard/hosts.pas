// Clears the hosts file down to its comments and the localhost line, so that no name is
// redirected. The file as it was is saved to the backup folder first, and stays untouched when
// that save fails.
var
  L : TStringList; f : string;
begin
  f := GetHostsFileName;
  L := TStringList.Create;
  try
    if FileExists(f) then begin
      L.LoadFromFile(f);
      if (Trim(L.Text) = '') or SaveBackupDataSt(L, 'hosts.txt') then ClearHostsFile;
    end else
      ClearHostsFile;
  finally
    L.Free;
  end;
end.
