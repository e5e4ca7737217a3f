// The file types of .bat and .cmd decide what runs a batch file. Pointed at another type, each
// batch file runs that type's command, also those the system and installers start.
function Wrong(AExt, AType : string) : boolean;
var s : string;
begin
  s := Trim(RegKeyStrParamRead('HKCR', AExt, ''));
  Result := (s <> '') and not SameText(s, AType);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('.bat', 'batfile') or Wrong('.cmd', 'cmdfile') then Result := 3;
end;

// Puts the type back where it is foreign; False, with the place logged, when it stays foreign.
function Put(AExt, AType : string) : boolean;
begin
  Result := true;
  if not Wrong(AExt, AType) then exit;
  RegKeyStrParamWrite('HKCR', AExt, '', AType);
  Result := not Wrong(AExt, AType);
  if not Result then AddToLog('$YTK5500: HKEY_CLASSES_ROOT\' + AExt, 10);
end;

function Fix : integer;
var bat, cmd : boolean;
begin
  bat := Put('.bat', 'batfile');
  cmd := Put('.cmd', 'cmdfile');
  if bat and cmd then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
