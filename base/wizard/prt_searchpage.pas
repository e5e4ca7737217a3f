// The browser's search page taken from a local file: every search then opens a page a program
// wrote to disk. Without the value the browser uses its own search.
const
  PageKey = 'Software\Microsoft\Internet Explorer\Main';
  PageValue = 'Search Page';

{$USE localpage}

function Check : integer;
begin
  Result := LocalPageLevel(RegKeyStrParamRead('HKCU', PageKey, PageValue));
end;

function Fix : integer;
begin
  if LocalPageLevel(RegKeyStrParamRead('HKCU', PageKey, PageValue)) = 1 then begin
    OfferCure('HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 'RegKeyParamDel(''HKCU'', ' + QuotedLiteral(PageKey) + ', ' + QuotedLiteral(PageValue) + ');');
    Result := 2;
    exit;
  end;
  RegKeyParamDel('HKCU', PageKey, PageValue);
  if not RegKeyParamExists('HKCU', PageKey, PageValue) then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
