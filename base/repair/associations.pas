// Repair: the file types of programs, batch files and scripts (.exe .com .bat .cmd .pif .scr
// .reg .vbs .js) and the open commands of the program file types get the system's own values
// back. A script or registry type pointed at a text editor stays: administrators set that on
// purpose, so that a double-clicked script is read instead of run. Each key is exported first,
// and nothing more changes once an export fails; each change is read back.
var
  Stopped : boolean;

function Saved(AKey, AName : string) : boolean;
begin
  Result := BackupRegKey('HKCR', AKey, AName);
  if not Result then AddToLog('$YTK5705 HKEY_CLASSES_ROOT\' + AKey, 10);
end;

procedure Report(AOk : boolean; APlace : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: ' + APlace, 2) else AddToLog('$YTK5500: ' + APlace, 10);
end;

// The text file type, or a type whose open command starts a known text editor of the system's
// or the installed programs' folders (which the user cannot write to).
function IsEditorType(AType : string) : boolean;
var cmd, prog, folder, win : string; i : integer;
begin
  Result := SameText(Trim(AType), 'txtfile');
  if Result or (Trim(AType) = '') then exit;
  cmd := LowerCase(Trim(RegKeyStrParamRead('HKCR', Trim(AType) + '\shell\open\command', '')));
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
  Result := (folder = '') or ((win <> '') and ((folder = win) or (folder = win + 'system32\') or
            (folder = win + 'syswow64\') or (Pos(Copy(win, 1, 3) + 'program files\', folder) = 1) or
            (Pos(Copy(win, 1, 3) + 'program files (x86)\', folder) = 1)));
end;

procedure Put(AKey, AValue, ABackupName : string);
begin
  if Stopped or SameText(Trim(RegKeyStrParamRead('HKCR', AKey, '')), AValue) then exit;
  if not Saved(AKey, ABackupName) then begin
    Stopped := true;
    exit;
  end;
  RegKeyStrParamWrite('HKCR', AKey, '', AValue);
  Report(RegKeyStrParamRead('HKCR', AKey, '') = AValue, 'HKEY_CLASSES_ROOT\' + AKey);
end;

procedure Kind(AExt, AType : string);
var current : string;
begin
  current := Trim(RegKeyStrParamRead('HKCR', AExt, ''));
  if ((AExt = '.reg') or (AExt = '.vbs') or (AExt = '.js')) and IsEditorType(current) then begin
    AddToLog('$YTK5707: HKEY_CLASSES_ROOT\' + AExt + ' = "' + current + '"', 2);
    exit;
  end;
  Put(AExt, AType, 'class_' + StringReplace(AExt, '.', ''));
end;

procedure Command(AType, ACommand : string);
begin
  Put(AType + '\shell\open\command', ACommand, AType);
end;

begin
  Stopped := false;
  Kind('.exe', 'exefile');
  Kind('.com', 'comfile');
  Kind('.bat', 'batfile');
  Kind('.cmd', 'cmdfile');
  Kind('.pif', 'piffile');
  Kind('.scr', 'scrfile');
  Kind('.reg', 'regfile');
  Kind('.vbs', 'VBSFile');
  Kind('.js', 'JSFile');
  Command('exefile', '"%1" %*');
  Command('comfile', '"%1" %*');
  Command('batfile', '"%1" %*');
  Command('cmdfile', '"%1" %*');
  Command('piffile', '"%1" %*');
  Command('scrfile', '"%1" /S');
end.
