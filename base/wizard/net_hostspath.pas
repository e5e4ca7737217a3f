// Network report check: the resolver reads its hosts file from a folder other than the
// system's own, where a hosts file of a program's own can redirect names. The report offers the
// line that points it back.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

function Check : integer;
var s, win : string;
begin
  Result := 0;
  win := LowerCase(GetWindowsDirectoryPath);
  s := LowerCase(Trim(RegKeyStrParamRead('HKLM', Key, 'DataBasePath')));
  while Copy(s, Length(s), 1) = '\' do Delete(s, Length(s), 1);
  if (s <> '') and (s <> '%systemroot%\system32\drivers\etc') and (s <> '%windir%\system32\drivers\etc') and
     ((win = '') or (s <> win + 'system32\drivers\etc')) then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2840', 'RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(Key) +
                  ', ''DataBasePath'', ''REG_EXPAND_SZ'', ''%SystemRoot%\System32\drivers\etc'');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
