// NameServer, for the whole machine and per network interface, holds DNS servers typed in by
// hand; an empty value lets the network's own (DHCP) servers answer. Windows leaves them empty;
// DNS changers write their own servers there, which then answer for every name the user looks
// up. A server an administrator set on purpose is reported too: the technician decides.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';
var
  Names : TStringList;
  I : integer;

procedure Check(K : string);
var
  V : string;
begin
  V := RegKeyStrParamRead('HKLM', K, 'NameServer');
  if Trim(V) = '' then exit;
  AddToLog('$YTK2416: HKEY_LOCAL_MACHINE\' + K + ', NameServer = "' + V + '"', 2);
  AddSyscheckMenu('$YTK2416: HKEY_LOCAL_MACHINE\' + K + ', NameServer',
    ' RegKeyStrParamWrite(''HKLM'', ' + QuotedStr(K) + ', ''NameServer'', '''');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyStrParamWrite('HKLM', K, 'NameServer', '');
    AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + K + ', NameServer', 2);
  end;
end;

begin
  Check(Key);
  Names := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key + '\Interfaces', Names) then
      for I := 0 to Names.Count - 1 do Check(Key + '\Interfaces\' + Names[I]);
  finally
    Names.Free;
  end;
end.
