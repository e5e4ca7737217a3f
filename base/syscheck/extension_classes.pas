// The default value of an extension's key names the file type whose commands Explorer uses for
// it. Windows ties .exe, .com, .bat, .cmd, .pif and .scr to their own program types and .reg,
// .vbs and .js to the registry and script hosts' types; pointing one at a foreign type makes
// every such file start through that type's program instead.
var
  Exts, Types : TStringList;
  I : integer;
  Ext, V : string;

procedure Check(Root, FullRoot, Key, Wanted : string);
begin
  V := RegKeyStrParamRead(Root, Key, '');
  if (V = '') or SameText(Trim(V), Wanted) then exit;
  AddToLog('$YTK2406: ' + FullRoot + '\' + Key + ' = "' + V + '"', 2);
  AddSyscheckMenu('$YTK2406: ' + FullRoot + '\' + Key,
    ' RegKeyStrParamWrite(' + QuotedStr(Root) + ', ' + QuotedStr(Key) + ', '''', ' + QuotedStr(Wanted) + ');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyStrParamWrite(Root, Key, '', Wanted);
    AddToLog(' >>> $YTK2690: ' + FullRoot + '\' + Key, 2);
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
      Check('HKLM', 'HKEY_LOCAL_MACHINE', 'SOFTWARE\Classes\' + Ext, Types[I]);
      Check('HKCU', 'HKEY_CURRENT_USER', 'Software\Classes\' + Ext, Types[I]);
    end;
  finally
    Exts.Free;
    Types.Free;
  end;
end.
