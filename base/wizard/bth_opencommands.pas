// The open commands of the other program file types (com, batch, command, pif files) start the
// file itself; the screen saver type starts it with /S. Another program in front of "%1" runs
// with each start.
function Wrong(AType, AOwn : string) : boolean;
var s : string;
begin
  s := RegKeyStrParamRead('HKCR', AType + '\shell\open\command', '');
  Result := (Trim(s) <> '') and (StringReplace(Trim(s), ' ', '') <> StringReplace(AOwn, ' ', ''));
end;

procedure Put(AType, AOwn : string);
begin
  if Wrong(AType, AOwn) then RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', AOwn);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('comfile', '"%1" %*') or Wrong('batfile', '"%1" %*') or Wrong('cmdfile', '"%1" %*') or
     Wrong('piffile', '"%1" %*') or Wrong('scrfile', '"%1" /S') then Result := 3;
end;

function Fix : integer;
begin
  Put('comfile', '"%1" %*');
  Put('batfile', '"%1" %*');
  Put('cmdfile', '"%1" %*');
  Put('piffile', '"%1" %*');
  Put('scrfile', '"%1" /S');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
