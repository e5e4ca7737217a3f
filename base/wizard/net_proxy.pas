// Network report check: the user's connections go through a proxy server or an automatic
// configuration script. Both decide where every request goes; the report names each one found
// and offers its own line (switching the proxy off leaves the configuration script, and the
// other way round), so that the one the network needs can stay.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

function ProxyOn : boolean;
begin
  Result := (RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 1) and (Trim(RegKeyStrParamRead('HKCU', Key, 'ProxyServer')) <> '');
end;

function ScriptSet : boolean;
begin
  Result := Trim(RegKeyStrParamRead('HKCU', Key, 'AutoConfigURL')) <> '';
end;

function Check : integer;
begin
  Result := 0;
  if ProxyOn or ScriptSet then Result := 3;
end;

function Fix : integer;
begin
  if ProxyOn then
    AddSyscheckMenu('$YTK2841: ' + RegKeyStrParamRead('HKCU', Key, 'ProxyServer'),
                    'RegKeyIntParamWrite(''HKCU'', ' + QuotedLiteral(Key) + ', ''ProxyEnable'', 0);', 0);
  if ScriptSet then
    AddSyscheckMenu('$YTK5703: ' + RegKeyStrParamRead('HKCU', Key, 'AutoConfigURL'),
                    'RegKeyParamDel(''HKCU'', ' + QuotedLiteral(Key) + ', ''AutoConfigURL'');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
