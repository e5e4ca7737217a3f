// Repair: AppInit_DLLs is emptied and switched off (LoadAppInit_DLLs 0) in both registry views,
// so that no library is loaded into every program with windows. Both keys are exported first,
// and nothing changes when an export fails; each change is read back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';

function Saved(AKey, AName : string) : boolean;
begin
  Result := BackupRegKey('HKLM', AKey, AName);
  if not Result then AddToLog('$YTK5705 HKEY_LOCAL_MACHINE\' + AKey, 10);
end;

procedure Report(AOk : boolean; APlace : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: ' + APlace, 2) else AddToLog('$YTK5500: ' + APlace, 10);
end;

procedure Clean(AKey : string);
begin
  if not RegKeyExists('HKLM', AKey) then exit;
  if Trim(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs')) <> '' then begin
    RegKeyStrParamWrite('HKLM', AKey, 'AppInit_DLLs', '');
    Report(Trim(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs')) = '', 'HKEY_LOCAL_MACHINE\' + AKey + ', AppInit_DLLs');
  end;
  if RegKeyParamExists('HKLM', AKey, 'LoadAppInit_DLLs') and (RegKeyIntParamRead('HKLM', AKey, 'LoadAppInit_DLLs') <> 0) then begin
    RegKeyIntParamWrite('HKLM', AKey, 'LoadAppInit_DLLs', 0);
    Report(RegKeyIntParamRead('HKLM', AKey, 'LoadAppInit_DLLs') = 0, 'HKEY_LOCAL_MACHINE\' + AKey + ', LoadAppInit_DLLs');
  end;
end;

begin
  if not Saved(Key, 'appinit') then exit;
  if not Saved(Key32, 'appinit32') then exit;
  Clean(Key);
  Clean(Key32);
end.
