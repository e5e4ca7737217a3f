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
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', NameServer', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
