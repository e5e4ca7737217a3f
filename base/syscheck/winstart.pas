// A winstart.bat in the Windows folder runs its commands at start-up, as on the Windows of old;
// Windows ships none, and no installer of this century writes one, so one there is named and
// offered (quarantined and deleted by the cure line, the quarantine keeping it for the undo).
// Its commands are no registry value the evidence rule could weigh: the fixing run leaves it.
// The start-up values of win.ini and system.ini (load=, run=, shell=, SCRNSAVE.EXE=) are no
// place of their own: Windows maps them onto the registry (the Load and Run values, Winlogon's
// Shell, the screen saver of Control Panel\Desktop), whose checks judge them.
{$USE findings}

var
  Bat : string;

begin
  if GetWindowsDirectoryPath = '' then exit;
  Bat := GetWindowsDirectoryPath + 'winstart.bat';
  if not FileExists(Bat) then exit;
  Finding('$YTK8718', Bat, '', ' if QuarantineFile(' + QuotedLiteral(Bat) + ', ''$YTK8718'') then DeleteFile(' +
    QuotedLiteral(Bat) + ');');
  LeftOnPurpose(Bat);
end.
