// Report check: the program file type's open command or the .exe type are not the system's own,
// so that another program runs with every program start. The report offers the lines that put
// both back.
function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKCR', 'exefile\shell\open\command', '');
  if (Trim(s) <> '') and (StringReplace(Trim(s), ' ', '') <> '"%1"%*') then Result := 3;
  s := Trim(RegKeyStrParamRead('HKCR', '.exe', ''));
  if (s <> '') and not SameText(s, 'exefile') then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2825', 'RegKeyStrParamWrite(''HKCR'', ''.exe'', '''', ''exefile''); ' +
                  'RegKeyStrParamWrite(''HKCR'', ''exefile\shell\open\command'', '''', ''"%1" %*'');', 0);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
