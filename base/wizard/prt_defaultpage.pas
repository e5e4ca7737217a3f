// The machine's default start page, which every new user profile takes, set to a local file
// that a program left on the disk.
const
  PageKey = 'SOFTWARE\Microsoft\Internet Explorer\Main';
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
  if IsLocalPage(RegKeyStrParamRead('HKLM', PageKey, PageValue)) then Result := 2;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKLM', PageKey, PageValue, 'about:blank');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + PageKey + ', ' + PageValue, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
