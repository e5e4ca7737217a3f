// A proxy on this machine itself (127.0.0.1, localhost): a program listening there sees and can
// change every page the user opens. Adware and banking trojans set it up this way.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

function OnLoopback(AServer : string) : boolean;
var s : string;
begin
  s := LowerCase(AServer);
  Result := (Pos('127.', s) > 0) or (Pos('localhost', s) > 0) or (Pos('[::1]', s) > 0);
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
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
