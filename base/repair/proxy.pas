// Repair: the user's connections go direct again: the proxy is switched off and its server and
// automatic configuration script removed. The settings key is exported first.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
begin
  BackupRegKey('HKCU', Key, 'proxy');
  if RegKeyParamExists('HKCU', Key, 'ProxyEnable') then RegKeyIntParamWrite('HKCU', Key, 'ProxyEnable', 0);
  if RegKeyParamExists('HKCU', Key, 'ProxyServer') then RegKeyParamDel('HKCU', Key, 'ProxyServer');
  if RegKeyParamExists('HKCU', Key, 'AutoConfigURL') then RegKeyParamDel('HKCU', Key, 'AutoConfigURL');
end.
