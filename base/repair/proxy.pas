// Repair: the user's connections go direct again: the proxy is switched off and its server and
// automatic configuration script removed. The settings key is exported first, and nothing
// changes when the export fails; each change is read back.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

procedure Report(AOk : boolean; AName : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\' + Key + ', ' + AName, 2)
  else AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', ' + AName, 10);
end;

procedure Drop(AName : string);
begin
  if not RegKeyParamExists('HKCU', Key, AName) then exit;
  RegKeyParamDel('HKCU', Key, AName);
  Report(not RegKeyParamExists('HKCU', Key, AName), AName);
end;

begin
  if not BackupRegKey('HKCU', Key, 'proxy') then begin
    AddToLog('$YTK5705 HKEY_CURRENT_USER\' + Key, 10);
    exit;
  end;
  if RegKeyParamExists('HKCU', Key, 'ProxyEnable') and (RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') <> 0) then begin
    RegKeyIntParamWrite('HKCU', Key, 'ProxyEnable', 0);
    Report(RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 0, 'ProxyEnable');
  end;
  Drop('ProxyServer');
  Drop('AutoConfigURL');
end.
