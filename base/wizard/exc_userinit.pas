// After a deletion: Userinit names a file the deletion removed. Windows would log the user off
// at once at the next logon: the entries that name it go, and where none is left the system's
// own userinit.exe comes back, from the Windows folder the system reports (none is written where
// it reports none).
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

{$USE deleted}

function Dangling(ARoot, AKey, AValue : string) : boolean;
var kept : string; deleted : integer;
begin
  SplitDeleted(RegKeyStrParamRead(ARoot, AKey, AValue), kept, deleted);
  Result := deleted > 0;
end;

function Check : integer;
begin
  Result := 0;
  if Dangling('HKLM', Key, 'Userinit') then Result := 3;
end;

function Fix : integer;
var kept, win : string; deleted : integer;
begin
  Result := 0;
  SplitDeleted(RegKeyStrParamRead('HKLM', Key, 'Userinit'), kept, deleted);
  if deleted = 0 then begin
    Result := 1;
    exit;
  end;
  if kept = '' then begin
    win := GetWindowsDirectoryPath;
    if win = '' then begin
      AddToLog('$YTK5701: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
      exit;
    end;
    kept := win + 'system32\userinit.exe';
  end;
  kept := kept + ',';
  RegKeyStrParamWrite('HKLM', Key, 'Userinit', kept);
  if RegKeyStrParamRead('HKLM', Key, 'Userinit') = kept then Result := 1
  else AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Userinit', 10);
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
