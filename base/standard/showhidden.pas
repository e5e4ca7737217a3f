// Makes Explorer show hidden files, protected system files and file extensions for the user, so
// that what malware hides can be seen. The user's Explorer settings are exported first, and
// nothing changes when the export fails; each change is read back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced';

procedure Put(AName : string; AValue : integer);
begin
  if RegKeyIntParamRead('HKCU', Key, AName) = AValue then exit;
  RegKeyIntParamWrite('HKCU', Key, AName, AValue);
  if RegKeyIntParamRead('HKCU', Key, AName) = AValue then
    AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\' + Key + ', ' + AName, 2)
  else
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', ' + AName, 10);
end;

begin
  if not BackupRegKey('HKCU', Key, 'explorer_user') then begin
    AddToLog('$YTK5705 HKEY_CURRENT_USER\' + Key, 10);
    exit;
  end;
  Put('Hidden', 1);
  Put('HideFileExt', 0);
  Put('ShowSuperHidden', 1);
end.
