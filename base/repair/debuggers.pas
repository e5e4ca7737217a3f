// Repair: every image-file Debugger value goes, in both registry views, so that each program
// starts as itself again. The image-file options are exported to the backup folder first.
procedure Clean(AKey : string);
var L : TStringList; i : integer;
begin
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', AKey, L) then
      for i := 0 to L.Count - 1 do
        if RegKeyParamExists('HKLM', AKey + '\' + L[i], 'Debugger') then RegKeyParamDel('HKLM', AKey + '\' + L[i], 'Debugger');
  finally
    L.Free;
  end;
end;

begin
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options', 'debuggers');
  Clean('SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options');
  Clean('SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options');
end.
