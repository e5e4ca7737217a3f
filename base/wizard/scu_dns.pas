// DNS servers typed in for the whole machine override what the network hands out; DNS changers
// put their own servers here to send the user's names wherever they like. Set by hand on
// purpose too, so it is a low-level finding.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

function Check : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKLM', Key, 'NameServer')) <> '' then Result := 1;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKLM', Key, 'NameServer', '');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
