// Explorer's "hide extensions of known file types" option: unticked it writes UncheckedValue,
// which Windows keeps at 0. Set to 1, extensions stay hidden whatever the user chooses, and a
// program named "photo.jpg.exe" passes for a picture.
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\HideFileExt';

function Check : integer;
begin
  Result := 0;
  if RegKeyParamExists('HKLM', Key, 'UncheckedValue') and (RegKeyIntParamRead('HKLM', Key, 'UncheckedValue') <> 0) then
    Result := 2;
end;

function Fix : integer;
begin
  RegKeyIntParamWrite('HKLM', Key, 'UncheckedValue', 0);
  if Check = 0 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', UncheckedValue', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
