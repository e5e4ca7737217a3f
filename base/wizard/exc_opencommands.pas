// After a deletion: an open command of a program file type starts a program that is gone, so no
// program of that type would start any more. The system's own command comes back.
function Wrong(AType : string) : boolean;
var s : string;
begin
  s := Trim(RegKeyStrParamRead('HKCR', AType + '\shell\open\command', ''));
  Result := (s <> '') and (Pos('"%1"', s) <> 1) and (Pos('%1', s) <> 1) and not FileExists(NormalFileName(s));
end;

procedure Put(AType, AOwn : string);
begin
  if Wrong(AType) then RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', AOwn);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('exefile') or Wrong('comfile') or Wrong('batfile') or Wrong('cmdfile') or Wrong('piffile') or Wrong('scrfile') then
    Result := 3;
end;

function Fix : integer;
begin
  Put('exefile', '"%1" %*');
  Put('comfile', '"%1" %*');
  Put('batfile', '"%1" %*');
  Put('cmdfile', '"%1" %*');
  Put('piffile', '"%1" %*');
  Put('scrfile', '"%1" /S');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
