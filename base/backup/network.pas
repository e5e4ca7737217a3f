// Saves the network and browser places the repairs change: the user's Internet settings (proxy,
// configuration script), the TCP/IP parameters with every interface (hosts folder, DNS servers),
// Explorer's hidden-file options and the browser's start pages, as registry exports.
begin
  BackupRegKey('HKCU', 'Software\Microsoft\Windows\CurrentVersion\Internet Settings', 'internet_settings');
  BackupRegKey('HKLM', 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters', 'tcpip');
  BackupRegKey('HKCU', 'Software\Microsoft\Internet Explorer\Main', 'browser_user');
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Internet Explorer\Main', 'browser');
  BackupRegKey('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder', 'explorer_options');
end.
