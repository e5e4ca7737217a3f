// DataBasePath tells the resolver where the hosts file lies. Moved to another folder, a hosts
// file of the malware's own redirects names while the system's file looks clean.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

function WindowsFolder : string;
begin
  Result := GetEnvironmentVariable('SystemRoot');
  if Result = '' then Result := 'C:\Windows';
end;

function IsOwnPath(AValue : string) : boolean;
var s, win : string;
begin
  win := LowerCase(WindowsFolder);
  s := LowerCase(Trim(AValue));
  s := StringReplace(s, '%systemroot%', win);
  s := StringReplace(s, '%windir%', win);
  while Copy(s, Length(s), 1) = '\' do Delete(s, Length(s), 1);
  Result := s = win + '\system32\drivers\etc';
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKLM', Key, 'DataBasePath');
  if (Trim(s) <> '') and not IsOwnPath(s) then Result := 3;
end;

function Fix : integer;
begin
  RegKeyParamWrite('HKLM', Key, 'DataBasePath', 'REG_EXPAND_SZ', '%SystemRoot%\System32\drivers\etc');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
