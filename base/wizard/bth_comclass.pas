// The file types of .com, .pif and .scr decide what starts these program files. Pointed at
// another type, each start runs that type's command first.
function Wrong(AExt, AType : string) : boolean;
var s : string;
begin
  s := Trim(RegKeyStrParamRead('HKCR', AExt, ''));
  Result := (s <> '') and not SameText(s, AType);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('.com', 'comfile') or Wrong('.pif', 'piffile') or Wrong('.scr', 'scrfile') then Result := 3;
end;

function Fix : integer;
begin
  if Wrong('.com', 'comfile') then RegKeyStrParamWrite('HKCR', '.com', '', 'comfile');
  if Wrong('.pif', 'piffile') then RegKeyStrParamWrite('HKCR', '.pif', '', 'piffile');
  if Wrong('.scr', 'scrfile') then RegKeyStrParamWrite('HKCR', '.scr', '', 'scrfile');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
