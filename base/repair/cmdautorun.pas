// Repair: the Command Processor runs no AutoRun command any more, for the machine (both views)
// and for the user. The three keys are exported to the backup folder first, and nothing changes
// when an export fails; each change is read back.
const
  Key = 'Software\Microsoft\Command Processor';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Command Processor';

function Saved(ARoot, AFullRoot, AKey, AName : string) : boolean;
begin
  Result := BackupRegKey(ARoot, AKey, AName);
  if not Result then AddToLog('$YTK5705 ' + AFullRoot + '\' + AKey, 10);
end;

procedure Drop(ARoot, AFullRoot, AKey : string);
begin
  if not RegKeyParamExists(ARoot, AKey, 'AutoRun') then exit;
  RegKeyParamDel(ARoot, AKey, 'AutoRun');
  if RegKeyParamExists(ARoot, AKey, 'AutoRun') then AddToLog('$YTK5500: ' + AFullRoot + '\' + AKey + ', AutoRun', 10)
  else AddToLog(' >>> $YTK2690: ' + AFullRoot + '\' + AKey + ', AutoRun', 2);
end;

begin
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', Key, 'cmd') then exit;
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', Key32, 'cmd32') then exit;
  if not Saved('HKCU', 'HKEY_CURRENT_USER', Key, 'cmd_user') then exit;
  Drop('HKLM', 'HKEY_LOCAL_MACHINE', Key);
  Drop('HKLM', 'HKEY_LOCAL_MACHINE', Key32);
  Drop('HKCU', 'HKEY_CURRENT_USER', Key);
end.
