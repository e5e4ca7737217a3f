// The default value of an extension's key names the file type whose commands Explorer uses for
// it. Windows ties .exe, .com, .bat, .cmd, .pif, .scr and .lnk to their own program and shortcut
// types, .reg, .vbs and .js to the registry and script hosts' types and .txt to the text type;
// pointing one at a foreign type makes every such file start through that type's program
// instead. Administrators point the script types at a text editor on purpose, so that a
// double-clicked script is shown rather than run, and users open their text files in an editor
// of their own: a type whose commands run a program that is there, outside the folders a user
// can write, is judged by that folder (not by the program's name), reported and left as it is.
// A type is judged by every verb it has, the one Explorer starts on a double click (the shell
// key's default value, else open) and the others, as a type whose default verb runs a payload
// while its open command is the editor's is a hijack. A type with no program, or with a verb
// that runs one in a user's folder, one the scan found or one that is gone, is put back.

{$USE findings}
{$USE places}

var
  Exts, Types : TStringList;
  I : integer;
  Ext, V : string;
  ScriptType : boolean;

// A verb's command of a type; the per-user classes first, as Explorer merges them.
function VerbCommand(T, AVerb : string) : string;
begin
  Result := RegKeyStrParamRead('HKCU', 'Software\Classes\' + T + '\shell\' + AVerb + '\command', '');
  if Trim(Result) = '' then
    Result := RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + T + '\shell\' + AVerb + '\command', '');
end;

// The verb a double click starts: the shell key's default value, else open.
function DefaultVerb(T : string) : string;
begin
  Result := Trim(RegKeyStrParamRead('HKCU', 'Software\Classes\' + T + '\shell', ''));
  if Result = '' then Result := Trim(RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + T + '\shell', ''));
  if Result = '' then Result := 'open';
end;

// Whether a verb of the type, the user's or the machine's, runs a file with evidence against it.
function VerbEvidence(T : string) : boolean;
var L : TStringList; J : integer;
begin
  Result := false;
  L := TStringList.Create;
  try
    AddKeyNames('HKCU', 'Software\Classes\' + T + '\shell', L);
    AddKeyNames('HKLM', 'SOFTWARE\Classes\' + T + '\shell', L);
    for J := 0 to L.Count - 1 do
      if not Result and (Trim(VerbCommand(T, L[J])) <> '') then Result := ProgramEvidence(VerbCommand(T, L[J]));
  finally
    L.Free;
  end;
end;

// Whether files of the type open in a program set up on purpose.
function OpensInDeliberateProgram(T : string) : boolean;
var
  C : string;
begin
  C := VerbCommand(T, DefaultVerb(T));
  Result := (Trim(C) <> '') and not VerbEvidence(T);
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
    Exts.Add('.txt'); Types.Add('txtfile');
    Exts.Add('.lnk'); Types.Add('lnkfile');
    for I := 0 to Exts.Count - 1 do
    begin
      Ext := Exts[I];
      // Batch files, scripts and text: the types an editor association serves.
      ScriptType := (Ext = '.bat') or (Ext = '.cmd') or (Ext = '.reg') or (Ext = '.vbs') or (Ext = '.js') or
                    (Ext = '.txt');
      Check('HKLM', 'HKEY_LOCAL_MACHINE', 'SOFTWARE\Classes\' + Ext, Types[I], ScriptType);
      Check('HKCU', 'HKEY_CURRENT_USER', 'Software\Classes\' + Ext, Types[I], ScriptType);
    end;
  finally
    Exts.Free;
    Types.Free;
  end;
end.
