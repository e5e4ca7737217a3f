// The default value of an extension's key names the file type whose commands Explorer uses for
// it. Windows ties .exe, .com, .bat, .cmd, .pif and .scr to their own program types and .reg,
// .vbs and .js to the registry and script hosts' types; pointing one at a foreign type makes
// every such file start through that type's program instead. Administrators point the script
// types at a text editor on purpose, so that a double-clicked script is shown rather than run:
// such a type is reported and left as it is.
var
  Exts, Types : TStringList;
  I : integer;
  Ext, V : string;
  ScriptType : boolean;

// The program file of a type's open command, in lower case; the per-user classes first, as
// Explorer merges them.
function OpenProgram(T : string) : string;
var
  C : string;
  P : integer;
begin
  C := RegKeyStrParamRead('HKCU', 'Software\Classes\' + T + '\shell\open\command', '');
  if Trim(C) = '' then C := RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + T + '\shell\open\command', '');
  C := Trim(C);
  if Copy(C, 1, 1) = '"' then
  begin
    C := Copy(C, 2, Length(C));
    P := Pos('"', C);
  end else
    P := Pos(' ', C);
  if P > 0 then C := Copy(C, 1, P - 1);
  C := LowerCase(C);
  Result := Copy(C, LastDelimiter('\', C) + 1, Length(C));
end;

// Whether files of the type open in a text editor.
function OpensInEditor(T : string) : boolean;
var
  P : string;
begin
  P := OpenProgram(T);
  Result := (P = 'notepad.exe') or (P = 'notepad') or (P = 'wordpad.exe') or (P = 'write.exe') or
    (P = 'notepad++.exe') or (P = 'notepad2.exe') or (P = 'notepad3.exe') or (P = 'akelpad.exe') or
    (P = 'code.exe') or (P = 'sublime_text.exe') or (P = 'gvim.exe') or (P = 'emeditor.exe');
end;

procedure Check(Root, FullRoot, Key, Wanted : string; EditorAllowed : boolean);
var
  Place : string;
begin
  V := RegKeyStrParamRead(Root, Key, '');
  if (V = '') or SameText(Trim(V), Wanted) then exit;
  Place := FullRoot + '\' + Key;
  AddToLog('$YTK2406: ' + Place + ' = "' + V + '"', 2);
  AddSyscheckMenu('$YTK2406: ' + Place,
    ' RegKeyStrParamWrite(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(Key) + ', '''', ' + QuotedLiteral(Wanted) + ');', 0);
  if AFileName <> 'FIX' then exit;
  if EditorAllowed and OpensInEditor(Trim(V)) then
    AddToLog(' >>> $YTK5508: ' + Place, 1)
  else
  begin
    RegKeyStrParamWrite(Root, Key, '', Wanted);
    if SameText(RegKeyStrParamRead(Root, Key, ''), Wanted) then
      AddToLog(' >>> $YTK2690: ' + Place, 2)
    else
      AddToLog(' >>> $YTK5500: ' + Place, 10);
  end;
end;

begin
  Exts := TStringList.Create;
  Types := TStringList.Create;
  try
    Exts.Add('.exe'); Types.Add('exefile');
    Exts.Add('.com'); Types.Add('comfile');
    Exts.Add('.bat'); Types.Add('batfile');
    Exts.Add('.cmd'); Types.Add('cmdfile');
    Exts.Add('.pif'); Types.Add('piffile');
    Exts.Add('.scr'); Types.Add('scrfile');
    Exts.Add('.reg'); Types.Add('regfile');
    Exts.Add('.vbs'); Types.Add('VBSFile');
    Exts.Add('.js'); Types.Add('JSFile');
    for I := 0 to Exts.Count - 1 do
    begin
      Ext := Exts[I];
      // Batch files and scripts: the types an editor association protects.
      ScriptType := (Ext = '.bat') or (Ext = '.cmd') or (Ext = '.reg') or (Ext = '.vbs') or (Ext = '.js');
      Check('HKLM', 'HKEY_LOCAL_MACHINE', 'SOFTWARE\Classes\' + Ext, Types[I], ScriptType);
      Check('HKCU', 'HKEY_CURRENT_USER', 'Software\Classes\' + Ext, Types[I], ScriptType);
    end;
  finally
    Exts.Free;
    Types.Free;
  end;
end.
