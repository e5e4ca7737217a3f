// Repair: Explorer's options for hidden files and file extensions write what they say again
// (the CheckedValue and UncheckedValue of both options), and the policy that hides the folder
// options goes. The options and both policy keys are exported first, and nothing changes when
// an export fails; each change is read back.
const
  Folder = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder';
  ExpKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

function Saved(ARoot, AFullRoot, AKey, AName : string) : boolean;
begin
  Result := BackupRegKey(ARoot, AKey, AName);
  if not Result then AddToLog('$YTK5705 ' + AFullRoot + '\' + AKey, 10);
end;

procedure Report(AOk : boolean; APlace : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: ' + APlace, 2) else AddToLog('$YTK5500: ' + APlace, 10);
end;

procedure Put(AKey, AName : string; AValue : integer);
begin
  if not RegKeyExists('HKLM', AKey) or (RegKeyIntParamRead('HKLM', AKey, AName) = AValue) then exit;
  RegKeyIntParamWrite('HKLM', AKey, AName, AValue);
  Report(RegKeyIntParamRead('HKLM', AKey, AName) = AValue, 'HKEY_LOCAL_MACHINE\' + AKey + ', ' + AName);
end;

procedure Drop(ARoot, AFullRoot : string);
begin
  if not RegKeyParamExists(ARoot, ExpKey, 'NoFolderOptions') then exit;
  RegKeyParamDel(ARoot, ExpKey, 'NoFolderOptions');
  Report(not RegKeyParamExists(ARoot, ExpKey, 'NoFolderOptions'), AFullRoot + '\' + ExpKey + ', NoFolderOptions');
end;

begin
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', Folder, 'explorer_options') then exit;
  if not Saved('HKCU', 'HKEY_CURRENT_USER', ExpKey, 'policies_explorer_user') then exit;
  if not Saved('HKLM', 'HKEY_LOCAL_MACHINE', ExpKey, 'policies_explorer') then exit;
  Put(Folder + '\Hidden\SHOWALL', 'CheckedValue', 1);
  Put(Folder + '\HideFileExt', 'CheckedValue', 1);
  Put(Folder + '\HideFileExt', 'UncheckedValue', 0);
  Drop('HKCU', 'HKEY_CURRENT_USER');
  Drop('HKLM', 'HKEY_LOCAL_MACHINE');
end.
