// Report check: policies that lock the user out of the system's own tools (task manager,
// registry editor, command prompt, Run, folder options, control panel). The report offers one
// line per policy found that removes it.
const
  SysKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\System';
  ExpKey = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';
  CmdKey = 'Software\Policies\Microsoft\Windows\System';

function FullRoot(ARoot : string) : string;
begin
  if ARoot = 'HKCU' then Result := 'HKEY_CURRENT_USER' else Result := 'HKEY_LOCAL_MACHINE';
end;

// 1 when the policy is set under ARoot, else 0; offered when AOffer is set.
function LookIn(ARoot, AKey, AValue : string; AOffer : boolean) : integer;
begin
  Result := 0;
  if RegKeyParamExists(ARoot, AKey, AValue) and (RegKeyIntParamRead(ARoot, AKey, AValue) <> 0) then begin
    Result := 1;
    if AOffer then
      AddSyscheckMenu('$YTK2826 ' + AValue + ': ' + FullRoot(ARoot) + '\' + AKey, 'RegKeyParamDel(' + QuotedLiteral(ARoot) + ', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(AValue) + ');', 0);
  end;
end;

function Look(AKey, AValue : string; AOffer : boolean) : integer;
begin
  Result := LookIn('HKCU', AKey, AValue, AOffer) + LookIn('HKLM', AKey, AValue, AOffer);
end;

function All(AOffer : boolean) : integer;
begin
  Result := Look(SysKey, 'DisableTaskMgr', AOffer) + Look(SysKey, 'DisableRegistryTools', AOffer) +
            Look(CmdKey, 'DisableCMD', AOffer) + Look(ExpKey, 'NoRun', AOffer) +
            Look(ExpKey, 'NoFolderOptions', AOffer) + Look(ExpKey, 'NoControlPanel', AOffer);
end;

function Check : integer;
begin
  Result := 0;
  if All(false) > 0 then Result := 3;
end;

function Fix : integer;
begin
  All(true);
  Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
