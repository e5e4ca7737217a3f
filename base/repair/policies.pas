// Repair: the policies that lock the user out of the system's own tools go, for the user and
// for the machine (DisableTaskMgr, DisableRegistryTools, DisableCMD, NoRun, NoFolderOptions,
// NoControlPanel). The policy keys are exported first.
const
  SysKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  ExpKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  CmdKey = 'Software\Policies\Microsoft\Windows\System';

procedure Drop(AKey, AValue : string);
begin
  if RegKeyParamExists('HKCU', AKey, AValue) then RegKeyParamDel('HKCU', AKey, AValue);
  if RegKeyParamExists('HKLM', AKey, AValue) then RegKeyParamDel('HKLM', AKey, AValue);
end;

begin
  BackupRegKey('HKCU', 'Software\Microsoft\Windows\CurrentVersion\Policies', 'policies_user');
  BackupRegKey('HKLM', 'Software\Microsoft\Windows\CurrentVersion\Policies', 'policies');
  BackupRegKey('HKCU', CmdKey, 'policies_cmd_user');
  BackupRegKey('HKLM', CmdKey, 'policies_cmd');
  Drop(SysKey, 'DisableTaskMgr');
  Drop(SysKey, 'DisableRegistryTools');
  Drop(CmdKey, 'DisableCMD');
  Drop(ExpKey, 'NoRun');
  Drop(ExpKey, 'NoFolderOptions');
  Drop(ExpKey, 'NoControlPanel');
end.
