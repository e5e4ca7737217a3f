// The check box "Show hidden files" of Explorer's folder options writes the CheckedValue of
// Advanced\Folder\Hidden\SHOWALL into the user's Hidden setting; Windows has 1 there. Worms that
// hide their copies change it (or delete it, or give it another type), so that ticking the box
// keeps hidden files hidden.
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\Hidden\SHOWALL';
var
  V : integer;
begin
  // Wine's Explorer has no such options page, and no key.
  if not RegKeyExists('HKLM', Key) then exit;
  if RegKeyParamExists('HKLM', Key, 'CheckedValue') then
  begin
    V := RegKeyIntParamRead('HKLM', Key, 'CheckedValue');
    if V = 1 then exit;
    // A value of another type reads as -1: the check box then sets nothing either.
    AddToLog('$YTK2420: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue = ' + IntToStr(V), 2);
  end else
    AddToLog('$YTK2420: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue $YTK3823', 2);
  AddSyscheckMenu('$YTK2420: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue',
    ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''CheckedValue'', ''REG_DWORD'', ''1'');', 0);
  if AFileName = 'FIX' then
  begin
    RegKeyParamWrite('HKLM', Key, 'CheckedValue', 'REG_DWORD', '1');
    if RegKeyIntParamRead('HKLM', Key, 'CheckedValue') = 1 then
      AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue', 2)
    else
      AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue', 10);
  end;
end.
