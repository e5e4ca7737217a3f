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

function Fix : integer;
begin
  if Wrong('.bat', 'batfile') then RegKeyStrParamWrite('HKCR', '.bat', '', 'batfile');
  if Wrong('.cmd', 'cmdfile') then RegKeyStrParamWrite('HKCR', '.cmd', '', 'cmdfile');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
