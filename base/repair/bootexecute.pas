// Repair: the Session Manager runs only the system's own disk check before Windows starts
// (BootExecute "autocheck autochk *"). Exported first.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager';
begin
  BackupRegKey('HKLM', Key, 'session_manager');
  RegKeyParamWrite('HKLM', Key, 'BootExecute', 'REG_MULTI_SZ', 'autocheck autochk *' + #0);
end.
