// The automatic configuration script decides a proxy for every address. Read from a local file
// or from this machine itself, it is a script a program left behind, not the office network's.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';

function IsLocalScript(AValue : string) : boolean;
var s : string;
begin
  s := LowerCase(Trim(AValue));
  Result := (Pos('file:', s) = 1) or ((Length(s) > 2) and (Copy(s, 2, 2) = ':\')) or
            (Pos('://127.', s) > 0) or (Pos('://localhost', s) > 0);
end;

function Check : integer;
begin
  Result := 0;
  if IsLocalScript(RegKeyStrParamRead('HKCU', Key, 'AutoConfigURL')) then Result := 2;
end;

function Fix : integer;
begin
  RegKeyParamDel('HKCU', Key, 'AutoConfigURL');
  if not RegKeyParamExists('HKCU', Key, 'AutoConfigURL') then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CURRENT_USER\' + Key + ', AutoConfigURL', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
