// Repair: the DNS servers typed in for the machine and on each network interface that takes
// its address from the network are cleared, so that the servers the network hands out are used
// again. An interface whose address is set by hand (EnableDHCP 0) keeps its servers: it has no
// others, and the machine would resolve no name through it. Exported first, and nothing changes
// when the export fails; each change is read back.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
var
  L : TStringList; i : integer;

procedure Clear(AKey : string);
begin
  if Trim(RegKeyStrParamRead('HKLM', AKey, 'NameServer')) = '' then exit;
  if RegKeyParamExists('HKLM', AKey, 'EnableDHCP') and (RegKeyIntParamRead('HKLM', AKey, 'EnableDHCP') = 0) then begin
    AddToLog('$YTK5708: HKEY_LOCAL_MACHINE\' + AKey + ', NameServer = "' + RegKeyStrParamRead('HKLM', AKey, 'NameServer') + '"', 2);
    exit;
  end;
  RegKeyStrParamWrite('HKLM', AKey, 'NameServer', '');
  if Trim(RegKeyStrParamRead('HKLM', AKey, 'NameServer')) = '' then
    AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + AKey + ', NameServer', 2)
  else
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + AKey + ', NameServer', 10);
end;

begin
  if not BackupRegKey('HKLM', Key, 'tcpip') then begin
    AddToLog('$YTK5705 HKEY_LOCAL_MACHINE\' + Key, 10);
    exit;
  end;
  Clear(Key);
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key + '\Interfaces', L) then
      for i := 0 to L.Count - 1 do Clear(Key + '\Interfaces\' + L[i]);
  finally
    L.Free;
  end;
end.
