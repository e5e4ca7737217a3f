// Explorer's "show hidden files" option writes the value CheckedValue names. Set to anything
// but 1, the option still looks ticked while hidden files stay hidden: malware hides its
// folders this way.
const
  Key = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\Hidden\SHOWALL';

function Check : integer;
begin
  Result := 0;
  if RegKeyParamExists('HKLM', Key, 'CheckedValue') and (RegKeyIntParamRead('HKLM', Key, 'CheckedValue') <> 1) then
    Result := 3;
end;

function Fix : integer;
begin
  RegKeyIntParamWrite('HKLM', Key, 'CheckedValue', 1);
  if RegKeyIntParamRead('HKLM', Key, 'CheckedValue') = 1 then Result := 1 else begin
    AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', CheckedValue', 10);
    Result := 0;
  end;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
