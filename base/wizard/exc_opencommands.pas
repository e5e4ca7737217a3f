// After a deletion: an open command of a program file type starts a file the deletion removed,
// so no program of that type would start any more. The system's own command comes back.
{$USE deleted}

function Wrong(AType : string) : boolean;
begin
  Result := NamesDeleted(RegKeyStrParamRead('HKCR', AType + '\shell\open\command', ''));
end;

// Puts the system's command back where the command names a deleted file; False, with the place
// logged, when it still does.
function Put(AType, AOwn : string) : boolean;
begin
  Result := true;
  if not Wrong(AType) then exit;
  RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', AOwn);
  Result := not Wrong(AType);
  if not Result then AddToLog('$YTK5500: HKEY_CLASSES_ROOT\' + AType + '\shell\open\command', 10);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('exefile') or Wrong('comfile') or Wrong('batfile') or Wrong('cmdfile') or Wrong('piffile') or Wrong('scrfile') then
    Result := 3;
end;

function Fix : integer;
var exe, com, bat, cmd, pif, scr : boolean;
begin
  exe := Put('exefile', '"%1" %*');
  com := Put('comfile', '"%1" %*');
  bat := Put('batfile', '"%1" %*');
  cmd := Put('cmdfile', '"%1" %*');
  pif := Put('piffile', '"%1" %*');
  scr := Put('scrfile', '"%1" /S');
  if exe and com and bat and cmd and pif and scr then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
