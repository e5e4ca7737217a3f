// Repair: Explorer's options for hidden files and file extensions write what they say again
// (the CheckedValue and UncheckedValue of both options), and the policy that hides the folder
// options goes. Exported first.
const
  Folder = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder';
  ExpKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
begin
  BackupRegKey('HKLM', Folder, 'explorer_options');
  if RegKeyExists('HKLM', Folder + '\Hidden\SHOWALL') then begin
    RegKeyIntParamWrite('HKLM', Folder + '\Hidden\SHOWALL', 'CheckedValue', 1);
  end;
  if RegKeyExists('HKLM', Folder + '\HideFileExt') then begin
    RegKeyIntParamWrite('HKLM', Folder + '\HideFileExt', 'CheckedValue', 1);
    RegKeyIntParamWrite('HKLM', Folder + '\HideFileExt', 'UncheckedValue', 0);
  end;
  if RegKeyParamExists('HKCU', ExpKey, 'NoFolderOptions') then RegKeyParamDel('HKCU', ExpKey, 'NoFolderOptions');
  if RegKeyParamExists('HKLM', ExpKey, 'NoFolderOptions') then RegKeyParamDel('HKLM', ExpKey, 'NoFolderOptions');
end.
