// Makes Explorer show hidden files, protected system files and file extensions for the user, so
// that what malware hides can be seen. The user's Explorer settings are exported first.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced';
begin
  BackupRegKey('HKCU', Key, 'explorer_user');
  RegKeyIntParamWrite('HKCU', Key, 'Hidden', 1);
  RegKeyIntParamWrite('HKCU', Key, 'HideFileExt', 0);
  RegKeyIntParamWrite('HKCU', Key, 'ShowSuperHidden', 1);
end.
