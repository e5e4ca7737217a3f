// After a deletion: an image-file Debugger value starts a file the deletion removed, so the
// program it stands in front of (often a system tool) could not start at all. The value goes. A
// Debugger that names no deleted file stays: a replaced task manager or a debugger of the
// administrator's own is not the clean-up's to judge.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

{$USE deleted}

// The executables whose Debugger names a deleted file; each value is taken out when AFix is set,
// and one that stays is logged and counted in AFailed.
function Dangling(AFix : boolean; var AFailed : integer) : integer;
var L : TStringList; i : integer; k : string;
begin
  Result := 0;
  AFailed := 0;
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, L) then
      for i := 0 to L.Count - 1 do begin
        k := Key + '\' + L[i];
        if NamesDeleted(RegKeyStrParamRead('HKLM', k, 'Debugger')) then begin
          Result := Result + 1;
          if AFix then begin
            RegKeyParamDel('HKLM', k, 'Debugger');
            if RegKeyParamExists('HKLM', k, 'Debugger') then begin
              AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + k + ', Debugger', 10);
              AFailed := AFailed + 1;
            end;
          end;
        end;
      end;
  finally
    L.Free;
  end;
end;

function Check : integer;
var failed : integer;
begin
  Result := 0;
  if Dangling(false, failed) > 0 then Result := 2;
end;

function Fix : integer;
var failed : integer;
begin
  Dangling(true, failed);
  if failed = 0 then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
