// Network report check: DNS servers typed in for the machine or for one of its interfaces,
// which win over those the network hands out. The report offers a line per place that clears
// them; on an interface whose address is set by hand (EnableDHCP 0) the servers are most likely
// the network's own, and its line says so, as clearing them leaves the interface without any.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

// 1 when the key has servers typed in, else 0; offered when AOffer is set.
function Place(AKey : string; AOffer : boolean) : integer;
var caption : string;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', AKey, 'NameServer')) = '' then exit;
  Result := 1;
  if not AOffer then exit;
  caption := '$YTK2842: HKEY_LOCAL_MACHINE\' + AKey;
  if RegKeyParamExists('HKLM', AKey, 'EnableDHCP') and (RegKeyIntParamRead('HKLM', AKey, 'EnableDHCP') = 0) then
    caption := caption + ' ($YTK5702)';
  AddSyscheckMenu(caption, 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(AKey) + ', ''NameServer'', '''');', 0);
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
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
