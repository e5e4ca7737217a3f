// Every program that starts another through the usual process functions loads the DLLs named by
// the values of the Session Manager's AppCertDlls key (the SYSTEM hive has one view for 32-bit
// and 64-bit programs alike). Windows sets none; a DLL there runs inside nearly every program, a
// place malware takes to hook all of them. A DLL of installed software (application control, an
// endpoint agent: there, outside the folders a user can write) may be set on purpose and stays;
// one in a user's folder, one the scan found and one that is gone goes. Each value is one DLL.
const
  Key = 'SYSTEM\CurrentControlSet\Control\Session Manager\AppCertDlls';

{$USE findings}
{$USE evidence}
{$USE appinit}

var
  Names : TStringList;
  J : integer;
  V, Place : string;
begin
  Names := TStringList.Create;
  try
    if not RegKeyEnumVal('HKLM', Key, Names) then exit;
    for J := 0 to Names.Count - 1 do
    begin
      V := RegKeyStrParamRead('HKLM', Key, Names[J]);
      if Trim(V) = '' then continue;
      Place := 'HKEY_LOCAL_MACHINE\' + Key + ', ' + Names[J];
      Finding('$YTK7603', Place, '"' + V + '"', ValueCure('HKLM', Key, Names[J], -1));
      if AFileName <> 'FIX' then continue;
      if not ProgramEvidence('"' + AppInitEntryFile(V, false) + '"') then
        LeftOnPurpose(Place)
      else
        DeleteFound('HKLM', Key, Names[J], Place);
    end;
  finally
    Names.Free;
  end;
end.
