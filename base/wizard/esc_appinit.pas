// Report check: AppInit_DLLs names libraries that every program with a user interface loads.
// Windows leaves the list empty; the report offers the line that empties it (both views on
// 64-bit Windows).
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';

function Listed(AKey : string) : boolean;
begin
  Result := Trim(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs')) <> '';
end;

procedure Offer(AKey : string);
begin
  if Listed(AKey) then
    AddSyscheckMenu('$YTK2823: HKEY_LOCAL_MACHINE\' + AKey, 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(AKey) + ', ''AppInit_DLLs'', '''');', 0);
end;

function Check : integer;
begin
  Result := 0;
  if Listed(Key) then Result := 3;
end;

function Fix : integer;
begin
  Offer(Key);
  Result := 2;
end;

function Check64 : integer;
begin
  Result := Check;
  if Listed(Key32) then Result := 3;
end;

function Fix64 : integer;
begin
  Offer(Key);
  Offer(Key32);
  Result := 2;
end;
