// Repair: the resolver reads its hosts file from the system's own folder again (DataBasePath).
// The parameters key is exported first, and nothing changes when the export fails; the change is
// read back.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
  Own = '%SystemRoot%\System32\drivers\etc';
begin
  if SameText(RegKeyStrParamRead('HKLM', Key, 'DataBasePath'), Own) then exit;
  if not BackupRegKey('HKLM', Key, 'tcpip') then begin
    AddToLog('$YTK5705 HKEY_LOCAL_MACHINE\' + Key, 10);
    exit;
  end;
  RegKeyParamWrite('HKLM', Key, 'DataBasePath', 'REG_EXPAND_SZ', Own);
  if RegKeyStrParamRead('HKLM', Key, 'DataBasePath') = Own then
    AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', DataBasePath', 2)
  else
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', DataBasePath', 10);
end.
