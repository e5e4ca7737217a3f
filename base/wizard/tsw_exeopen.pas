// The open command of the program file type starts every program: the system's own is the
// program itself ("%1" and its arguments). A command that puts another program in front of it
// runs that program with every start.
const
  Key = 'exefile\shell\open\command';

function IsOwnCommand(AValue : string) : boolean;
begin
  Result := StringReplace(Trim(AValue), ' ', '') = '"%1"%*';
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := RegKeyStrParamRead('HKCR', Key, '');
  if (Trim(s) <> '') and not IsOwnCommand(s) then Result := 3;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKCR', Key, '', '"%1" %*');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CLASSES_ROOT\' + Key, 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
