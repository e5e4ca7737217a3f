// The default value of an extension's key names the file type whose commands Explorer uses for
// it. Windows ties .exe, .com, .bat, .cmd, .pif and .scr to their own program types and .reg,
// .vbs and .js to the registry and script hosts' types; pointing one at a foreign type makes
// every such file start through that type's program instead. Administrators point the script
// types at a text editor on purpose, so that a double-clicked script is shown rather than run:
// a type whose program is there, outside the folders a user can write, is judged by that folder
// (not by the program's name), reported and left as it is. A type with no program, or with one
// in a user's folder, one the scan found or one that is gone, is put back.

{$USE findings}
{$USE evidence}

var
  Exts, Types : TStringList;
  I : integer;
  Ext, V : string;
  ScriptType : boolean;

// The open command of a type; the per-user classes first, as Explorer merges them.
function OpenCommand(T : string) : string;
begin
  Result := RegKeyStrParamRead('HKCU', 'Software\Classes\' + T + '\shell\open\command', '');
  if Trim(Result) = '' then Result := RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + T + '\shell\open\command', '');
end;

// Whether files of the type open in a program set up on purpose.
function OpensInDeliberateProgram(T : string) : boolean;
var
  C : string;
begin
  C := OpenCommand(T);
  Result := (Trim(C) <> '') and IsDeliberateProgram(C);
end;

procedure Check(Root, FullRoot, Key, Wanted : string; EditorAllowed : boolean);
var
  Place : string;
begin
  V := RegKeyStrParamRead(Root, Key, '');
  if (V = '') or SameText(Trim(V), Wanted) then exit;
  Place := FullRoot + '\' + Key;
  Finding('$YTK2406', Place, '"' + V + '"',
    ' RegKeyStrParamWrite(' + QuotedLiteral(Root) + ', ' + QuotedLiteral(Key) + ', '''', ' + QuotedLiteral(Wanted) + ');');
  if AFileName <> 'FIX' then exit;
  if EditorAllowed and OpensInDeliberateProgram(Trim(V)) then
    LeftOnPurpose(Place)
  else
  begin
    RegKeyStrParamWrite(Root, Key, '', Wanted);
    Outcome(SameText(RegKeyStrParamRead(Root, Key, ''), Wanted), Place);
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
