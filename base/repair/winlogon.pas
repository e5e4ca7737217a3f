// Repair: the Winlogon values that start programs with every logon get the system's own content
// back (Shell explorer.exe, Userinit the system's userinit.exe, no Taskman, an empty System, no
// Shell override of the user). The key is exported to the backup folder first.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  win : string;
begin
  win := GetEnvironmentVariable('SystemRoot');
  if win = '' then win := 'C:\Windows';
  BackupRegKey('HKLM', Key, 'winlogon');
  BackupRegKey('HKCU', UserKey, 'winlogon_user');
  RegKeyStrParamWrite('HKLM', Key, 'Shell', 'explorer.exe');
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', win + '\system32\userinit.exe,');
  RegKeyParamDel('HKLM', Key, 'Taskman');
  if RegKeyParamExists('HKLM', Key, 'System') then RegKeyStrParamWrite('HKLM', Key, 'System', '');
  RegKeyParamDel('HKCU', UserKey, 'Shell');
end.
