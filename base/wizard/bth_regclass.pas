// The file type of .reg decides what opens a registry file. Pointed elsewhere, registry files
// (also the exports the repairs leave behind) can no longer be merged back. Pointed at a text
// editor it is a protection administrators set on purpose (a registry file double-clicked is
// read, not merged), and it stays.
function IsEditorType(AType : string) : boolean;
var cmd, prog, folder, win : string; i : integer;
begin
  Result := SameText(Trim(AType), 'txtfile');
  if Result or (Trim(AType) = '') then exit;
  cmd := LowerCase(Trim(RegKeyStrParamRead('HKCR', Trim(AType) + '\shell\open\command', '')));
  // The program: the quoted text at the start, else up to its ".exe".
  if Copy(cmd, 1, 1) = '"' then begin
    prog := Copy(cmd, 2, MaxInt);
    i := Pos('"', prog);
    if i > 0 then prog := Copy(prog, 1, i - 1);
  end else begin
    i := Pos('.exe', cmd);
    if i = 0 then exit;
    prog := Copy(cmd, 1, i + 3);
  end;
  win := LowerCase(GetWindowsDirectoryPath);
  if win <> '' then begin
    prog := StringReplace(prog, '%systemroot%\', win);
    prog := StringReplace(prog, '%windir%\', win);
  end;
  i := LastDelimiter('\', prog);
  folder := Copy(prog, 1, i);
  if Pos(',' + Copy(prog, i + 1, MaxInt) + ',', ',notepad.exe,wordpad.exe,write.exe,notepad++.exe,notepad2.exe,' +
         'notepad3.exe,code.exe,sublime_text.exe,uedit32.exe,uedit64.exe,textpad.exe,akelpad.exe,editplus.exe,' +
         'gvim.exe,emeditor.exe,') = 0 then exit;
  // Only an editor of the system's or the installed programs' folders, which the user cannot
  // write to: a program of the same name in the user's folders stands for nothing.
  Result := (folder = '') or ((win <> '') and ((folder = win) or (folder = win + 'system32\') or
            (folder = win + 'syswow64\') or (Pos(Copy(win, 1, 3) + 'program files\', folder) = 1) or
            (Pos(Copy(win, 1, 3) + 'program files (x86)\', folder) = 1)));
end;

function Check : integer;
var s : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead('HKCR', '.reg', ''));
  if (s <> '') and not SameText(s, 'regfile') and not IsEditorType(s) then Result := 2;
end;

function Fix : integer;
begin
  RegKeyStrParamWrite('HKCR', '.reg', '', 'regfile');
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_CLASSES_ROOT\.reg', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
