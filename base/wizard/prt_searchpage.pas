// The browser's search page taken from a local file: every search then opens a page a program
// wrote to disk. Without the value the browser uses its own search.
const
  PageKey = 'Software\Microsoft\Internet Explorer\Main';
  PageValue = 'Search Page';

// A page from a file of this machine or a share: the browser would show what a program left
// there, not a site.
function IsLocalPage(AValue : string) : boolean;
var s : string;
begin
  s := LowerCase(Trim(AValue));
  Result := (Pos('file:', s) = 1) or (Pos('\\', s) = 1) or ((Length(s) > 2) and (Copy(s, 2, 2) = ':\'));
end;

function Check : integer;
begin
  Result := 0;
  if IsLocalPage(RegKeyStrParamRead('HKCU', PageKey, PageValue)) then Result := 2;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKCU', PageKey, PageValue);
  if not RegKeyParamExists('HKCU', PageKey, PageValue) then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
