// Repair: the image-file Debugger values go, in both registry views, so that each program starts
// as itself again. A task manager replaced by a process viewer that is there stays (named in the
// log): it is the administrator's choice. The image-file options of both views are exported to
// the backup folder first, and nothing changes when an export fails; each change is read back.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

function Saved(AKey, AName : string) : boolean;
begin
  Result := BackupRegKey('HKLM', AKey, AName);
  if not Result then AddToLog('$YTK5705 HKEY_LOCAL_MACHINE\' + AKey, 10);
end;

procedure Report(AOk : boolean; APlace : string);
begin
  if AOk then AddToLog(' >>> $YTK2690: ' + APlace, 2) else AddToLog('$YTK5500: ' + APlace, 10);
end;

procedure Clean(AKey : string);
var L : TStringList; i : integer; k, s : string;
begin
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', AKey, L) then
      for i := 0 to L.Count - 1 do begin
        k := AKey + '\' + L[i];
        if not RegKeyParamExists('HKLM', k, 'Debugger') then continue;
        s := Trim(RegKeyStrParamRead('HKLM', k, 'Debugger'));
        if SameText(L[i], 'taskmgr.exe') and (s <> '') and FileExists(NormalFileName(s)) then begin
          AddToLog('$YTK5706: HKEY_LOCAL_MACHINE\' + k + ', Debugger = "' + s + '"', 2);
          continue;
        end;
        RegKeyParamDel('HKLM', k, 'Debugger');
        Report(not RegKeyParamExists('HKLM', k, 'Debugger'), 'HKEY_LOCAL_MACHINE\' + k + ', Debugger');
      end;
  finally
    L.Free;
  end;
end;

begin
  if not Saved(Key, 'debuggers') then exit;
  if not Saved(Key32, 'debuggers32') then exit;
  Clean(Key);
  Clean(Key32);
end.
