// Repair: AppInit_DLLs is emptied and switched off (LoadAppInit_DLLs 0) in both registry views,
// so that no library is loaded into every program with windows. Exported first.
procedure Clean(AKey : string);
begin
  if not RegKeyExists('HKLM', AKey) then exit;
  if RegKeyParamExists('HKLM', AKey, 'AppInit_DLLs') then RegKeyStrParamWrite('HKLM', AKey, 'AppInit_DLLs', '');
  if RegKeyParamExists('HKLM', AKey, 'LoadAppInit_DLLs') then RegKeyIntParamWrite('HKLM', AKey, 'LoadAppInit_DLLs', 0);
end;

begin
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows', 'appinit');
  BackupRegKey('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows', 'appinit32');
  Clean('SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows');
  Clean('SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows');
end.
