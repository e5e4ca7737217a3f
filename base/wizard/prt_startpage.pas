// The user's browser start page taken from a local file: adware writes its own page to disk and
// points the start page at it, so that it opens with every browser window.
const
  PageKey = 'Software\Microsoft\Internet Explorer\Main';
  PageValue = 'Start Page';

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
  RegKeyStrParamWrite('HKCU', PageKey, PageValue, 'about:blank');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
