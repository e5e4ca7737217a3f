// The policy NoDrives hides drives from Explorer and from the open and save dialogs; malware
// hides the drive it lives on, or every drive, so that its files cannot be reached.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoDrives';
  LockLevel = 2;

{$USE lockout}
