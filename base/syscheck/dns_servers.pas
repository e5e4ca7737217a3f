// NameServer, for the whole machine and per network interface, holds DNS servers typed in by
// hand; an empty value lets the network's own (DHCP) servers answer. Windows leaves them empty;
// DNS changers write their own servers there, which then answer for every name the user looks
// up. An interface with a fixed address (EnableDHCP 0) has its servers typed in on purpose: a
// domain member needs them to find its controller, so they are reported and never cleared
// automatically.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
var
  Names : TStringList;
  I : integer;

procedure Check(K : string; FixedAddress : boolean);
var
  V, Place : string;
begin
  V := RegKeyStrParamRead('HKLM', K, 'NameServer');
  if Trim(V) = '' then exit;
  Place := 'HKEY_LOCAL_MACHINE\' + K + ', NameServer';
  AddToLog('$YTK2416: ' + Place + ' = "' + V + '"', 2);
  AddSyscheckMenu('$YTK2416: ' + Place, ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(K) + ', ''NameServer'', '''');', 0);
  if AFileName <> 'FIX' then exit;
  if FixedAddress then
    AddToLog(' >>> $YTK5508: ' + Place, 1)
  else
  begin
    RegKeyStrParamWrite('HKLM', K, 'NameServer', '');
    if Trim(RegKeyStrParamRead('HKLM', K, 'NameServer')) = '' then
      AddToLog(' >>> $YTK2690: ' + Place, 2)
    else
      AddToLog(' >>> $YTK5500: ' + Place, 10);
  end;
end;

begin
  Check(Key, false);
  Names := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key + '\Interfaces', Names) then
      for I := 0 to Names.Count - 1 do
        Check(Key + '\Interfaces\' + Names[I],
          RegKeyIntParamRead('HKLM', Key + '\Interfaces\' + Names[I], 'EnableDHCP') = 0);
  finally
    Names.Free;
  end;
end.
