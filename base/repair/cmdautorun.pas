// Repair: the Command Processor runs no AutoRun command any more, for the machine (both views)
// and for the user. Exported first.
procedure Drop(ARoot, AKey : string);
begin
  if RegKeyParamExists(ARoot, AKey, 'AutoRun') then RegKeyParamDel(ARoot, AKey, 'AutoRun');
end;

begin
  BackupRegKey('HKLM', 'Software\Microsoft\Command Processor', 'cmd');
  BackupRegKey('HKCU', 'Software\Microsoft\Command Processor', 'cmd_user');
  Drop('HKLM', 'Software\Microsoft\Command Processor');
  Drop('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Command Processor');
  Drop('HKCU', 'Software\Microsoft\Command Processor');
end.
