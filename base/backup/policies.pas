// Saves the policies of the user and the machine (Explorer, system, command prompt and browser
// policies), which the lock-out repairs change, as registry exports.
begin
  BackupRegKey('HKCU', 'Software\Microsoft\Windows\CurrentVersion\Policies', 'policies_user');
  BackupRegKey('HKLM', 'Software\Microsoft\Windows\CurrentVersion\Policies', 'policies');
  BackupRegKey('HKCU', 'Software\Policies\Microsoft', 'policies_ms_user');
  BackupRegKey('HKLM', 'Software\Policies\Microsoft', 'policies_ms');
end.
