// A proxy server the user's connections go through. Offices set one on purpose, so this is a
// low-level finding: on a home machine nobody asked for it, and every page passes through it.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

function Check : integer;
begin
  Result := 0;
  if (RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 1) and (Trim(RegKeyStrParamRead('HKCU', Key, 'ProxyServer')) <> '') then
    Result := 1;
end;

function Fix : integer;
begin
  RegKeyIntParamWrite('HKCU', Key, 'ProxyEnable', 0);
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', ProxyEnable', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
