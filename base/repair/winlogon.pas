// Repair: the Winlogon values that start programs with every logon get the system's own content
// back (Shell explorer.exe, Userinit the userinit.exe of the Windows folder the system reports,
// no Taskman, an empty System, no Shell override of the user). Both keys are exported to the
// backup folder first, and nothing changes when an export fails; each change is read back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';
  UserKey = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';
var
  win, own : string;

// Exports a key to the backup folder; False, logged, when the export could not be written.
function Saved(ARoot, AFullRoot, AKey, AName : string) : boolean;
begin
  Result := BackupRegKey(ARoot, AKey, AName);
  if not Result then AddToLog('$YTK5705 ' + AFullRoot + '\' + AKey, 10);
end;

// The repaired line when the read-back shows the change, else the line that it did not take.
procedure Report(AOk : boolean; APlace : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: ' + APlace, 2) else AddToLog('$YTK5500: ' + APlace, 10);
end;

procedure Put(AName, AValue : string);
begin
  if SameText(RegKeyStrParamRead('HKLM', Key, AName), AValue) then exit;
  RegKeyStrParamWrite('HKLM', Key, AName, AValue);
  Report(RegKeyStrParamRead('HKLM', Key, AName) = AValue, 'HKEY_LOCAL_MACHINE\' + Key + ', ' + AName);
end;

begin
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', Key, 'winlogon') then exit;
  if not Saved('HKCU', 'HKEY_CURRENT_USER', UserKey, 'winlogon_user') then exit;
  Put('Shell', 'explorer.exe');
  win := GetWindowsDirectoryPath;
  if win <> '' then begin
    own := win + 'system32\userinit.exe,';
    Put('Userinit', own);
  end else
    AddToLog('$YTK5701: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
  if RegKeyParamExists('HKLM', Key, 'Taskman') then begin
    RegKeyParamDel('HKLM', Key, 'Taskman');
    Report(not RegKeyParamExists('HKLM', Key, 'Taskman'), 'HKEY_LOCAL_MACHINE\' + Key + ', Taskman');
  end;
  if RegKeyParamExists('HKLM', Key, 'System') then Put('System', '');
  if RegKeyParamExists('HKCU', UserKey, 'Shell') then begin
    RegKeyParamDel('HKCU', UserKey, 'Shell');
    Report(not RegKeyParamExists('HKCU', UserKey, 'Shell'), 'HKEY_CURRENT_USER\' + UserKey + ', Shell');
  end;
end.
