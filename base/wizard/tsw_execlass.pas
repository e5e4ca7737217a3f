// The file type of .exe decides what starts a program file. Pointed at another type, every
// program the user double-clicks starts that type's command first: a classic way to come back
// after each removal.
function Check : integer;
var s : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead('HKCR', '.exe', ''));
  if (s <> '') and not SameText(s, 'exefile') then Result := 3;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKCR', '.exe', '', 'exefile');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CLASSES_ROOT\.exe', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
