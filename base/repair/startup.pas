// Repair: the user's Startup folder is the profile's own again (User Shell Folders, Startup),
// so that programs cannot be started from a folder the user never looks at. Exported first,
// and nothing changes when the export fails; the change is read back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders';
  Own = '%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup';
begin
  if SameText(RegKeyStrParamRead('HKCU', Key, 'Startup'), Own) then exit;
  if not BackupRegKey('HKCU', Key, 'shell_folders') then begin
    AddToLog('$YTK5705 HKEY_CURRENT_USER\' + Key, 10);
    exit;
  end;
  RegKeyParamWrite('HKCU', Key, 'Startup', 'REG_EXPAND_SZ', Own);
  if RegKeyStrParamRead('HKCU', Key, 'Startup') = Own then
    AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\' + Key + ', Startup', 2)
  else
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', Startup', 10);
end.
