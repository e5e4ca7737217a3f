// Unticking "Hide extensions for known file types" in Explorer's folder options writes the
// UncheckedValue of Advanced\Folder\HideFileExt into the user's HideFileExt setting; Windows has
// 0 there (show). Changed to 1, unticking the box keeps extensions hidden, so "photo.jpg.exe"
// goes on looking like a picture.
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\HideFileExt';
var
  V : integer;
begin
  // Wine's Explorer has no such options page, and no key.
  if not RegKeyExists('HKLM', Key) then exit;
  if RegKeyParamExists('HKLM', Key, 'UncheckedValue') then
  begin
    V := RegKeyIntParamRead('HKLM', Key, 'UncheckedValue');
    if V = 0 then exit;
    // A value of another type reads as -1: the check box then sets nothing either.
    AddToLog('$YTK2421: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue = ' + IntToStr(V), 2);
  end else
    AddToLog('$YTK2421: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue $YTK3823', 2);
  AddSyscheckMenu('$YTK2421: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue',
    ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''UncheckedValue'', ''REG_DWORD'', ''0'');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyParamWrite('HKLM', Key, 'UncheckedValue', 'REG_DWORD', '0');
    if RegKeyIntParamRead('HKLM', Key, 'UncheckedValue') = 0 then
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue', 2)
    else
      AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue', 10);
  end;
end.
