// A proxy on this machine itself (127.0.0.1, localhost): a program listening there sees and can
// change every page the user opens. Adware and banking trojans set it up this way. A proxy on
// another host (10.127.0.5 included) is the network's, and the report names it.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

// The host of one proxy entry ("http=host:port", "http://host:port", "[::1]:8080", "host").
function HostOf(AEntry : string) : string;
var s : string; i : integer;
begin
  s := LowerCase(Trim(AEntry));
  i := Pos('=', s);
  if i > 0 then s := Copy(s, i + 1, MaxInt);
  i := Pos('://', s);
  if i > 0 then s := Copy(s, i + 3, MaxInt);
  if Copy(s, 1, 1) = '[' then begin
    i := Pos(']', s);
    if i > 0 then s := Copy(s, 1, i);
  end else begin
    i := Pos(':', s);
    if i > 0 then s := Copy(s, 1, i - 1);
  end;
  i := Pos('/', s);
  if i > 0 then s := Copy(s, 1, i - 1);
  Result := Trim(s);
end;

// 127.0.0.0/8 written as an address (not a name that merely starts with 127.), localhost, ::1.
function IsLoopback(AHost : string) : boolean;
var i : integer;
begin
  Result := (AHost = 'localhost') or (AHost = '[::1]');
  if Result or (Pos('127.', AHost) <> 1) then exit;
  Result := true;
  for i := 1 to Length(AHost) do
    if Pos(Copy(AHost, i, 1), '0123456789.') = 0 then Result := false;
end;

// True when an entry of the list (entries separated by ";") names this machine.
function OnLoopback(AServer : string) : boolean;
var s : string; i : integer;
begin
  Result := false;
  s := AServer + ';';
  i := Pos(';', s);
  while i > 0 do begin
    if IsLoopback(HostOf(Copy(s, 1, i - 1))) then Result := true;
    Delete(s, 1, i);
    i := Pos(';', s);
  end;
end;

function Check : integer;
begin
  Result := 0;
  if (RegKeyIntParamRead('HKCU', Key, 'ProxyEnable') = 1) and OnLoopback(RegKeyStrParamRead('HKCU', Key, 'ProxyServer')) then
    Result := 2;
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
