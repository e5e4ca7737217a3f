// With the flag 0x200 in an image's GlobalFlag (Image File Execution Options), Windows starts the
// MonitorProcess of its SilentProcessExit key every time that program ends: a start-up place
// no Run list shows, which malware uses to come back whenever the user closes a common program.
// Windows sets none. A monitor of installed software (a crash reporter there, outside the
// folders a user can write) may be set on purpose: named and offered, and left; one in a folder
// a user can write, one the scan found and one that is gone are deleted.
const
  Ifeo = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\';
  Silent = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\SilentProcessExit';

{$USE findings}
{$USE autostart}

var
  Names : TStringList;
  I : integer;
  K, V, Place : string;
begin
  Names := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Silent, Names) then
      for I := 0 to Names.Count - 1 do
      begin
        K := Silent + '\' + Names[I];
        V := RegKeyStrParamRead('HKLM', K, 'MonitorProcess');
        if Trim(V) = '' then continue;
        if not RegKeyParamExists('HKLM', Ifeo + Names[I], 'GlobalFlag') or
           ((RegKeyIntParamRead('HKLM', Ifeo + Names[I], 'GlobalFlag') and $200) = 0) then continue;
        Place := 'HKEY_LOCAL_MACHINE\' + K + ', MonitorProcess';
        Finding('$YTK8104', Place, '"' + V + '"', ValueCure('HKLM', K, 'MonitorProcess', -1));
        if AFileName <> 'FIX' then continue;
        if StartEvidence(V) then
          DeleteFound('HKLM', K, 'MonitorProcess', Place)
        else
          LeftOnPurpose(Place);
      end;
  finally
    Names.Free;
  end;
end.
