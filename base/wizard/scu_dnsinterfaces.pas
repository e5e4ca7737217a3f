// DNS servers typed in on a network interface win over those the network hands out (the
// DhcpNameServer value, left alone); DNS changers write them on every interface.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces';

// Fixes each interface with servers of its own when AFix is set; the number of such interfaces.
function Interfaces(AFix : boolean) : integer;
var L : TStringList; i : integer; k : string;
begin
  Result := 0;
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, L) then
      for i := 0 to L.Count - 1 do begin
        k := Key + '\' + L[i];
        if Trim(RegKeyStrParamRead('HKLM', k, 'NameServer')) <> '' then begin
          Result := Result + 1;
          if AFix then RegKeyStrParamWrite('HKLM', k, 'NameServer', '');
        end;
      end;
  finally
    L.Free;
  end;
end;

function Check : integer;
begin
  Result := 0;
  if Interfaces(false) > 0 then Result := 1;
end;

function Fix : integer;
begin
  Interfaces(true);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
