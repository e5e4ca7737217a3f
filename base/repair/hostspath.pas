// Repair: the resolver reads its hosts file from the system's own folder again (DataBasePath).
// The parameters key is exported first.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
begin
  BackupRegKey('HKLM', Key, 'tcpip');
  RegKeyParamWrite('HKLM', Key, 'DataBasePath', 'REG_EXPAND_SZ', '%SystemRoot%\System32\drivers\etc');
end.
