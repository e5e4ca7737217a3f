// A browser window title of its own ("... provided by ..."): Windows writes none, adware brands
// the browser with it. Without the value the browser shows its own title.
const
  Key = 'Software\Microsoft\Internet Explorer\Main';

function Check : integer;
begin
  Result := 0;
  if Trim(RegKeyStrParamRead('HKCU', Key, 'Window Title')) <> '' then Result := 1;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKCU', Key, 'Window Title');
  if not RegKeyParamExists('HKCU', Key, 'Window Title') then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', Window Title', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
