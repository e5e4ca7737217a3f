// The user's browser start page taken from a local file: adware writes its own page to disk and
// points the start page at it, so that it opens with every browser window.
const
  PageKey = 'Software\Microsoft\Internet Explorer\Main';
  PageValue = 'Start Page';

{$USE localpage}

function Check : integer;
begin
  Result := LocalPageLevel(RegKeyStrParamRead('HKCU', PageKey, PageValue));
end;

function Fix : integer;
begin
  if LocalPageLevel(RegKeyStrParamRead('HKCU', PageKey, PageValue)) = 1 then begin
    OfferCure('HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 'RegKeyStrParamWrite(''HKCU'', ' + QuotedLiteral(PageKey) + ', ' + QuotedLiteral(PageValue) + ', ''about:blank'');');
    Result := 2;
    exit;
  end;
  RegKeyStrParamWrite('HKCU', PageKey, PageValue, 'about:blank');
  Result := 1;
  if IsLocalPage(RegKeyStrParamRead('HKCU', PageKey, PageValue)) then begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
