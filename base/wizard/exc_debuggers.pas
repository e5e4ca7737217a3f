// After a deletion: an image-file Debugger value starts a program that is gone, so the program
// it stands in front of (often a system tool) could not start at all. The value goes.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

// The number of executables whose Debugger names a missing program; removed when AFix is set.
function Dangling(AFix : boolean) : integer;
var L : TStringList; i : integer; k, s : string;
begin
  Result := 0;
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, L) then
      for i := 0 to L.Count - 1 do begin
        k := Key + '\' + L[i];
        s := Trim(RegKeyStrParamRead('HKLM', k, 'Debugger'));
        if (s <> '') and not FileExists(NormalFileName(s)) then begin
          Result := Result + 1;
          if AFix then RegKeyParamDel('HKLM', k, 'Debugger');
        end;
      end;
  finally
    L.Free;
  end;
end;

function Check : integer;
begin
  Result := 0;
  if Dangling(false) > 0 then Result := 2;
end;

function Fix : integer;
begin
  Dangling(true);
  Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
