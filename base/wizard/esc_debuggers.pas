// Report check: image-file Debugger values, each of which starts another program in the place
// of an executable. The report offers one line per executable that removes its value.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

// The number of executables with a Debugger; each gets its repair line when AOffer is set.
function Debuggers(AOffer : boolean) : integer;
var L : TStringList; i : integer; k : string;
begin
  Result := 0;
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, L) then
      for i := 0 to L.Count - 1 do begin
        k := Key + '\' + L[i];
        if Trim(RegKeyStrParamRead('HKLM', k, 'Debugger')) <> '' then begin
          Result := Result + 1;
          if AOffer then
            AddSyscheckMenu('$YTK2822 ' + L[i], 'RegKeyParamDel(''HKLM'', ' + QuotedLiteral(k) + ', ''Debugger'');', 0);
        end;
      end;
  finally
    L.Free;
  end;
end;

function Check : integer;
begin
  Result := 0;
  if Debuggers(false) > 0 then Result := 3;
end;

function Fix : integer;
begin
  Debuggers(true);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
