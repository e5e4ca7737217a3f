// Repair: the user's Startup folder is the profile's own again (User Shell Folders, Startup),
// so that programs cannot be started from a folder the user never looks at. Exported first.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders';
begin
  BackupRegKey('HKCU', Key, 'shell_folders');
  RegKeyParamWrite('HKCU', Key, 'Startup', 'REG_EXPAND_SZ', '%USERPROFILE%\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup');
end.
