// A Debugger value under Image File Execution Options makes Windows start that program instead
// of the executable the key is named after, with the executable as its argument. Windows sets
// none; malware uses it to start itself in place of a common program, or to stop anti-malware
// and system tools from starting at all.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';
var
  Names : TStringList;
  I : integer;
  Sub, V : string;
begin
  Names := TStringList.Create;
  try
    if not RegKeyEnumKey('HKLM', Key, Names) then exit;
    for I := 0 to Names.Count - 1 do
    begin
      Sub := Key + '\' + Names[I];
      V := RegKeyStrParamRead('HKLM', Sub, 'Debugger');
      if Trim(V) = '' then continue;
      AddToLog('$YTK2403: HKEY_LOCAL_MACHINE\' + Sub + ', Debugger = "' + V + '"', 2);
      AddSyscheckMenu('$YTK2403: HKEY_LOCAL_MACHINE\' + Sub + ', Debugger',
        ' RegKeyParamDel(''HKLM'', ' + QuotedStr(Sub) + ', ''Debugger'');', 0);
      if AFileName = 'FIX' then
      begin
        RegKeyParamDel('HKLM', Sub, 'Debugger');
        AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Sub + ', Debugger', 2);
      end;
    end;
  finally
    Names.Free;
  end;
end.
