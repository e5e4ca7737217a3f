// Repair: the policies that lock the user out of the system's own tools go, for the user and
// for the machine (DisableTaskMgr, DisableRegistryTools, DisableCMD, NoRun, NoFolderOptions,
// NoControlPanel). The policy keys are exported first, and nothing changes when an export
// fails; each change is read back.
const
  SysKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  ExpKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  CmdKey = 'Software\Policies\Microsoft\Windows\System';
  PolKey = 'Software\Microsoft\Windows\CurrentVersion\Policies';

function Saved(ARoot, AFullRoot, AKey, AName : string) : boolean;
begin
  Result := BackupRegKey(ARoot, AKey, AName);
  if not Result then AddToLog('$YTK5705 ' + AFullRoot + '\' + AKey, 10);
end;

procedure DropIn(ARoot, AFullRoot, AKey, AValue : string);
begin
  if not RegKeyParamExists(ARoot, AKey, AValue) then exit;
  RegKeyParamDel(ARoot, AKey, AValue);
  if RegKeyParamExists(ARoot, AKey, AValue) then AddToLog('$YTK5500: ' + AFullRoot + '\' + AKey + ', ' + AValue, 10)
  else AddToLog(' >>> $YTK2690: ' + AFullRoot + '\' + AKey + ', ' + AValue, 2);
end;

procedure Drop(AKey, AValue : string);
begin
  DropIn('HKCU', 'HKEY_CURRENT_USER', AKey, AValue);
  DropIn('HKLM', 'HKEY_LOCAL_MACHINE', AKey, AValue);
end;

begin
  if not Saved('HKCU', 'HKEY_CURRENT_USER', PolKey, 'policies_user') then exit;
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', PolKey, 'policies') then exit;
  if not Saved('HKCU', 'HKEY_CURRENT_USER', CmdKey, 'policies_cmd_user') then exit;
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', CmdKey, 'policies_cmd') then exit;
  Drop(SysKey, 'DisableTaskMgr');
  Drop(SysKey, 'DisableRegistryTools');
  Drop(CmdKey, 'DisableCMD');
  Drop(ExpKey, 'NoRun');
  Drop(ExpKey, 'NoFolderOptions');
  Drop(ExpKey, 'NoControlPanel');
end.
