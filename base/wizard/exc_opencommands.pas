// After a deletion: an open command of a program file type starts a file the deletion removed,
// so no program of that type would start any more. The system's own command comes back.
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

function Wrong(AType : string) : boolean;
begin
  Result := NamesDeleted(RegKeyStrParamRead('HKCR', AType + '\shell\open\command', ''));
end;

// Puts the system's command back where the command names a deleted file; False, with the place
// logged, when it still does.
function Put(AType, AOwn : string) : boolean;
begin
  Result := true;
  if not Wrong(AType) then exit;
  RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', AOwn);
  Result := not Wrong(AType);
  if not Result then AddToLog('$YTK5500: HKEY_CLASSES_ROOT\' + AType + '\shell\open\command', 10);
end;

function Check : integer;
begin
  Result := 0;
  if Wrong('exefile') or Wrong('comfile') or Wrong('batfile') or Wrong('cmdfile') or Wrong('piffile') or Wrong('scrfile') then
    Result := 3;
end;

function Fix : integer;
var exe, com, bat, cmd, pif, scr : boolean;
begin
  exe := Put('exefile', '"%1" %*');
  com := Put('comfile', '"%1" %*');
  bat := Put('batfile', '"%1" %*');
  cmd := Put('cmdfile', '"%1" %*');
  pif := Put('piffile', '"%1" %*');
  scr := Put('scrfile', '"%1" /S');
  if exe and com and bat and cmd and pif and scr then Result := 1 else Result := 0;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
