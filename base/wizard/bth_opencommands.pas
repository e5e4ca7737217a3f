// The open commands of the other program file types (com, batch, command, pif files) start the
// file itself; the screen saver type starts it with /S. Another program in front of "%1" runs
// with each start.
function Wrong(AType, AOwn : string) : boolean;
var s : string;
begin
  s := RegKeyStrParamRead('HKCR', AType + '\shell\open\command', '');
  Result := (Trim(s) <> '') and (StringReplace(Trim(s), ' ', '') <> StringReplace(AOwn, ' ', ''));
end;

// Puts the system's command back where it is foreign; False, with the place logged, when it
// stays foreign.
function Put(AType, AOwn : string) : boolean;
begin
  Result := true;
  if not Wrong(AType, AOwn) then exit;
  RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', AOwn);
  Result := not Wrong(AType, AOwn);
  if not Result then AddToLog('$YTK5500: HKEY_CLASSES_ROOT\' + AType + '\shell\open\command', 10);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('comfile', '"%1" %*') or Wrong('batfile', '"%1" %*') or Wrong('cmdfile', '"%1" %*') or
     Wrong('piffile', '"%1" %*') or Wrong('scrfile', '"%1" /S') then Result := 3;
end;

function Fix : integer;
var com, bat, cmd, pif, scr : boolean;
begin
  com := Put('comfile', '"%1" %*');
  bat := Put('batfile', '"%1" %*');
  cmd := Put('cmdfile', '"%1" %*');
  pif := Put('piffile', '"%1" %*');
  scr := Put('scrfile', '"%1" /S');
  if com and bat and cmd and pif and scr then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
