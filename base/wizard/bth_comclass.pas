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
var com, pif, scr : boolean;
begin
  com := Put('.com', 'comfile');
  pif := Put('.pif', 'piffile');
  scr := Put('.scr', 'scrfile');
  if com and pif and scr then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
