// Report check: Userinit holds more than the system's own userinit.exe. The report offers the
// line that writes the system's own value back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

function Check : integer;
var s : string;
begin
  Result := 0;
  s := LowerCase(Trim(RegKeyStrParamRead('HKLM', Key, 'Userinit')));
  while Copy(s, Length(s), 1) = ',' do Delete(s, Length(s), 1);
  if (s <> '') and ((Pos(',', s) > 0) or (Copy(s, LastDelimiter('\', s) + 1, MaxInt) <> 'userinit.exe')) then Result := 3;
end;

function Fix : integer;
begin
  AddSyscheckMenu('$YTK2821', 'RegKeyStrParamWrite(''HKLM'', ''' + Key + ''', ''Userinit'', ''' +
                  GetEnvironmentVariable('SystemRoot') + '\system32\userinit.exe,'');', 0);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
