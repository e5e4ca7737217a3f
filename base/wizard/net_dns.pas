// Network report check: DNS servers typed in for the machine or for one of its interfaces,
// which win over those the network hands out. The report offers a line per place that clears
// them.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

// 1 when the key has servers typed in, else 0; offered when AOffer is set.
function Place(AKey : string; AOffer : boolean) : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', AKey, 'NameServer')) <> '' then begin
    Result := 1;
    if AOffer then
      AddSyscheckMenu('$YTK2842: HKEY_LOCAL_MACHINE\' + AKey, 'RegKeyStrParamWrite(''HKLM'', ''' + StringReplace(AKey, '''', '''''') +
                      ''', ''NameServer'', '''');', 0);
  end;
end;

function Places(AOffer : boolean) : integer;
var L : TStringList; i : integer;
begin
  Result := Place(Key, AOffer);
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key + '\Interfaces', L) then
      for i := 0 to L.Count - 1 do Result := Result + Place(Key + '\Interfaces\' + L[i], AOffer);
  finally
    L.Free;
  end;
end;

function Check : integer;
begin
  Result := 0;
  if Places(false) > 0 then Result := 3;
end;

function Fix : integer;
begin
  Places(true);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
