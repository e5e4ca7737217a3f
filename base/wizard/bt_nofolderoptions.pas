// The policy NoFolderOptions hides Explorer's folder options, so that the user cannot make
// hidden files or file extensions visible again, which malware relies on to stay unseen.
const
  PolicyKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  PolicyValue = 'NoFolderOptions';
  LockLevel = 2;

{$USE lockout}
