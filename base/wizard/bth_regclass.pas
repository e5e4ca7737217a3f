// The file type of .reg decides what opens a registry file. Pointed elsewhere, registry files
// (also the exports the repairs leave behind) can no longer be merged back.
function Check : integer;
var s : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead('HKCR', '.reg', ''));
  if (s <> '') and not SameText(s, 'regfile') then Result := 2;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKCR', '.reg', '', 'regfile');
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
