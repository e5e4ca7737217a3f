// Network report check: the resolver reads its hosts file from a folder other than the
// system's own, where a hosts file of a program's own can redirect names. The report offers the
// line that points it back.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

function Check : integer;
var s, win : string;
begin
  Result := 0;
  win := LowerCase(GetEnvironmentVariable('SystemRoot'));
  if win = '' then win := 'c:\windows';
  s := LowerCase(Trim(RegKeyStrParamRead('HKLM', Key, 'DataBasePath')));
  s := StringReplace(StringReplace(s, '%systemroot%', win), '%windir%', win);
  while Copy(s, Length(s), 1) = '\' do Delete(s, Length(s), 1);
  if (s <> '') and (s <> win + '\system32\drivers\etc') then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2840', 'RegKeyParamWrite(''HKLM'', ''' + Key +
                  ''', ''DataBasePath'', ''REG_EXPAND_SZ'', ''%SystemRoot%\System32\drivers\etc'');', 0);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
