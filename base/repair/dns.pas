// Repair: the DNS servers typed in for the machine and on each network interface are cleared,
// so that the servers the network hands out are used again. Exported first.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
var
  L : TStringList; i : integer;
begin
  BackupRegKey('HKLM', Key, 'tcpip');
  if Trim(RegKeyStrParamRead('HKLM', Key, 'NameServer')) <> '' then RegKeyStrParamWrite('HKLM', Key, 'NameServer', '');
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key + '\Interfaces', L) then
      for i := 0 to L.Count - 1 do
        if Trim(RegKeyStrParamRead('HKLM', Key + '\Interfaces\' + L[i], 'NameServer')) <> '' then
          RegKeyStrParamWrite('HKLM', Key + '\Interfaces\' + L[i], 'NameServer', '');
  finally
    L.Free;
  end;
end.
