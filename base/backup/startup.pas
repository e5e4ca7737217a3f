// Saves the places that start programs with Windows and that the repairs change: Winlogon, the
// image-file options, AppInit_DLLs and the Command Processor (each in both views), the Session
// Manager and the user's shell folders, each as a registry export in the backup folder.
begin
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon', 'winlogon');
  BackupRegKey('HKCU', 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon', 'winlogon_user');
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options', 'debuggers');
  BackupRegKey('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options', 'debuggers32');
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows', 'appinit');
  BackupRegKey('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows', 'appinit32');
  BackupRegKey('HKLM', 'SYSTEM\CurrentControlSet\Control\Session Manager', 'session_manager');
  BackupRegKey('HKLM', 'Software\Microsoft\Command Processor', 'cmd');
  BackupRegKey('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Command Processor', 'cmd32');
  BackupRegKey('HKCU', 'Software\Microsoft\Command Processor', 'cmd_user');
  BackupRegKey('HKCU', 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders', 'shell_folders');
end.
