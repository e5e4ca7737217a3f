// Winlogon loads the DLL of every package under its Notify key into itself and calls it at
// logon, logoff, lock and unlock, as the system account: Windows 10 and 11 ship none, older
// Windows only its own from the system folder. Malware registers one to run inside Winlogon. A
// package whose DLL is Windows' own raises nothing; another is named and offered, and the fixing
// run deletes the package's key on evidence (a DLL in a folder a user can write, one the scan
// found, one that is gone) and leaves one of installed software. Both registry views.
{$USE places}

begin
  JudgeSubKeyFiles('$YTK8700', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\Notify', 'DllName', '');
end.
