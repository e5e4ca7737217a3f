// Services and drivers that start with Windows (Start 0 boot, 1 system, 2 automatic) run the
// program their ImagePath names, or for a shared service host the DLL of Parameters\ServiceDll,
// with the system's rights, whether or not they run at the moment. Installed services keep their
// files under Program Files and the Windows folder; one whose program or DLL lies in a folder a
// user can write, is missing, or was found by the scan is named and switched off (Start 4),
// which the registry backup can undo; its file is for the scan to judge.
const
  Key = 'SYSTEM\CurrentControlSet\Services';

{$USE findings}
{$USE autostart}

var
  Names : TStringList;
  I, Start : integer;
  K, V, Dll, Place : string;
begin
  Names := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, Names) then
      for I := 0 to Names.Count - 1 do
      begin
        K := Key + '\' + Names[I];
        if not RegKeyParamExists('HKLM', K, 'Start') then continue;
        Start := RegKeyIntParamRead('HKLM', K, 'Start');
        if Start > 2 then continue;
        V := RegKeyStrParamRead('HKLM', K, 'ImagePath');
        Dll := RegKeyStrParamRead('HKLM', K + '\Parameters', 'ServiceDll');
        if not (((Trim(V) <> '') and StartEvidence(V)) or ((Trim(Dll) <> '') and StartEvidence('"' + Trim(Dll) + '"'))) then continue;
        Place := 'HKEY_LOCAL_MACHINE\' + K + ', Start';
        if Trim(Dll) <> '' then V := V + ' (ServiceDll "' + Dll + '")';
        Finding('$YTK8102', Place, IntToStr(Start) + ', "' + V + '"', ValueCure('HKLM', K, 'Start', 4));
        if AFileName = 'FIX' then
        begin
          RegKeyIntParamWrite('HKLM', K, 'Start', 4);
          Outcome(RegKeyIntParamRead('HKLM', K, 'Start') = 4, Place);
        end;
      end;
  finally
    Names.Free;
  end;
end.
