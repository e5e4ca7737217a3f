// After a deletion: an image-file Debugger value starts a file the deletion removed, so the
// program it stands in front of (often a system tool) could not start at all. The value goes. A
// Debugger that names no deleted file stays: a replaced task manager or a debugger of the
// administrator's own is not the clean-up's to judge.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

// Whether a command or a list entry names a file the deletion removed: the program it starts is
// one, or one's full path stands in it as a whole path (in quotes, after a blank or "=", before
// a blank or a command character), letter case aside.
function NamesDeleted(AText : string) : boolean;
var L : TStringList; i, p : integer; s, f, before, after : string;
begin
  Result := false;
  s := LowerCase(Trim(AText));
  if s = '' then exit;
  L := TStringList.Create;
  try
    SysCleanGetFilesList(L);
    for i := 0 to L.Count - 1 do begin
      f := LowerCase(Trim(L[i]));
      if f = '' then continue;
      if LowerCase(NormalFileName(s)) = f then Result := true;
      p := Pos(f, s);
      while (p > 0) and not Result do begin
        if p = 1 then before := ' ' else before := Copy(s, p - 1, 1);
        after := Copy(s, p + Length(f), 1);
        if (Pos(before, ' "=&|(<>,;' + #9) > 0) and ((after = '') or (Pos(after, ' "&|)<>,;' + #9) > 0)) then
          Result := true;
        p := PosEx(f, s, p + 1);
      end;
    end;
  finally
    L.Free;
  end;
end;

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
