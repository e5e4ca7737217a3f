// The machine's default start page, which every new user profile takes, set to a local file
// that a program left on the disk.
const
  PageKey = 'SOFTWARE\Microsoft\Internet Explorer\Main';
  PageValue = 'Start Page';

{$USE localpage}

function Check : integer;
begin
  Result := LocalPageLevel(RegKeyStrParamRead('HKLM', PageKey, PageValue));
end;

function Fix : integer;
begin
  if LocalPageLevel(RegKeyStrParamRead('HKLM', PageKey, PageValue)) = 1 then begin
    OfferCure('HKEY_LOCAL_MACHINE\' + PageKey + ', ' + PageValue, 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(PageKey) + ', ' + QuotedLiteral(PageValue) + ', ''about:blank'');');
    Result := 2;
    exit;
  end;
  RegKeyStrParamWrite('HKLM', PageKey, PageValue, 'about:blank');
  Result := 1;
  if IsLocalPage(RegKeyStrParamRead('HKLM', PageKey, PageValue)) then begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
