// DataBasePath tells the resolver where the hosts file lies. Moved to another folder, a hosts
// file of the malware's own redirects names while the system's file looks clean.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters';

// The system's own folder, written through its variables or as the Windows folder the system
// reports.
function IsOwnPath(AValue : string) : boolean;
var s, win : string;
begin
  win := LowerCase(GetWindowsDirectoryPath);
  s := LowerCase(Trim(AValue));
  while Copy(s, Length(s), 1) = '\' do Delete(s, Length(s), 1);
  Result := (s = '%systemroot%\system32\drivers\etc') or (s = '%windir%\system32\drivers\etc') or
            ((win <> '') and (s = win + 'system32\drivers\etc'));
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
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', DataBasePath', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
