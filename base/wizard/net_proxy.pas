// Network report check: the user's connections go through a proxy server or an automatic
// configuration script. Both decide where every request goes; the report names them and offers
// the line that switches them off.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

function Check : integer;
begin
  Result := 0;
  if (RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 1) and (Trim(RegKeyStrParamRead('HKCU', Key, 'ProxyServer')) <> '') then
    Result := 3;
  if Trim(RegKeyStrParamRead('HKCU', Key, 'AutoConfigURL')) <> '' then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2841', 'RegKeyIntParamWrite(''HKCU'', ''' + Key + ''', ''ProxyEnable'', 0); ' +
                  'RegKeyParamDel(''HKCU'', ''' + Key + ''', ''AutoConfigURL'');', 0);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
