// Every program that loads user32.dll also loads the DLLs of AppInit_DLLs, in the native view and
// for 32-bit programs in the 32-bit view (Wow6432Node). Windows leaves both empty; a DLL there
// runs inside every windowed program, the classic place of keyloggers and ad injectors.
var
  Keys : array[0..1] of string;
  I : integer;
  V : string;
begin
  Keys[0] := 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Keys[1] := 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead('HKLM', Keys[I], 'AppInit_DLLs');
    if Trim(V) = '' then continue;
    AddToLog('$YTK2404: HKEY_LOCAL_MACHINE\' + Keys[I] + ', AppInit_DLLs = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2404: HKEY_LOCAL_MACHINE\' + Keys[I] + ', AppInit_DLLs',
      ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Keys[I]) + ', ''AppInit_DLLs'', '''');', 0);
    if AFileName = 'FIX' then
    begin
      RegKeyStrParamWrite('HKLM', Keys[I], 'AppInit_DLLs', '');
      if Trim(RegKeyStrParamRead('HKLM', Keys[I], 'AppInit_DLLs')) = '' then
        AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Keys[I] + ', AppInit_DLLs', 2)
      else
        AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Keys[I] + ', AppInit_DLLs', 10);
    end;
  end;
end.
