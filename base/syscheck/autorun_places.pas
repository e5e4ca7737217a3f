// The start-up places of the report's autorun table that no check of their own reads: values
// Windows starts a program or loads a DLL from (the logon screen's host, the command processor's
// name, the subsystems, the boot verification program, the access provider, the event viewer's
// link, the JIT debugger, the script hosts' locations, the RDP start-up programs, the NetBIOS
// helper, the My Computer tools), the lists of drivers and Control Panel items, and the sub-keys
// of every provider list (Group Policy extensions, performance libraries, event-log message
// files, network providers, time providers, OpenGL drivers, driver host programs, remote access,
// trust and crypto providers, keyboard layer drivers, router managers, ASP.NET, PPP protocols,
// the accessibility Utility Manager, MPR services, the list of start-up items msconfig switched
// off). Windows fills them with its own files: an entry whose every file lies in the Windows
// folder, where no user can write, raises nothing; any other is named with the file it starts and
// offered; the fixing run undoes one on evidence (a file in a folder a user can write, one the
// scan found, one that is missing), writing Windows' value back where Windows has one and
// deleting the value elsewhere, and leaves one of installed software. The machine's keys are read
// in both views, the user's keys of the table for the user and every other user's loaded hive.
{$USE places}

const
  Ntcv = 'Software\Microsoft\Windows NT\CurrentVersion\';
  Control = 'System\CurrentControlSet\Control\';
  Services = 'System\CurrentControlSet\Services\';

var
  Rows : TStringList;
  Roots, Full, Prefix : TStringList;

// A row: the key (a segment "*" stands for each sub-key), the value ('*' every value, a name
// ending in '*' every value that begins so), Windows' own text ('' none: the value is deleted),
// the kind (C a command, F a file, L a list of files between commas or semicolons) and the
// extension a bare name gets ('' none).
procedure Row(AKey, AValue, ADefault, AKind, AExt : string);
begin
  Rows.Add(AKey + '|' + AValue + '|' + ADefault + '|' + AKind + '|' + AExt);
end;

function Field(ALine : string; AIndex : integer) : string;
var s : string; p, i : integer;
begin
  s := ALine + '|';
  for i := 1 to AIndex do begin
    p := Pos('|', s);
    Delete(s, 1, p);
  end;
  Result := Copy(s, 1, Pos('|', s) - 1);
end;

// The file a text names: a bare name is looked up in the system folder of its view, "\SystemRoot\"
// is the Windows folder, as the kernel reads it.
function NamedFile(AText, AExt : string; A32 : boolean) : string;
var s : string;
begin
  s := Trim(AText);
  if LowerCase(Copy(s, 1, 12)) = '\systemroot\' then s := GetWindowsDirectoryPath + Copy(s, 13, MaxInt);
  Result := RegisteredFile(s, AExt, A32);
end;

// The verdict on one entry: PlaceUndone wins over PlaceKept, PlaceKept over PlaceNothing.
function Worse(A, B : integer) : integer;
begin
  if A > B then Result := A else Result := B;
end;

function EntryVerdict(AText, AKind, AExt : string; A32 : boolean) : integer;
var Rest, Item : string; P : integer;
begin
  Result := PlaceNothing;
  if AKind = 'C' then begin
    if LowerCase(Copy(Trim(AText), 1, 12)) = '\systemroot\' then
      Result := FileVerdict(NamedFile(AText, AExt, A32))
    else if (Pos('\', AText) = 0) and (Pos(' ', Trim(AText)) = 0) then
      Result := FileVerdict(NamedFile(AText, AExt, A32))
    else
      Result := RegisteredVerdict(AText);
  end else if AKind = 'F' then
    Result := FileVerdict(NamedFile(AText, AExt, A32))
  else begin
    Rest := StringReplace(AText, ';', ',') + ',';
    while Rest <> '' do begin
      P := Pos(',', Rest);
      Item := Trim(Copy(Rest, 1, P - 1));
      Delete(Rest, 1, P);
      if Item <> '' then Result := Worse(Result, FileVerdict(NamedFile(Item, AExt, A32)));
    end;
  end;
end;

// One value: judged, named, offered and, on a fixing run, undone or left.
procedure JudgeValue(ARoot, AFull, AKey, AName, ADefault, AKind, AExt : string; A32 : boolean);
var V, Place, Cure, Kind : string; Verdict : integer;
begin
  V := RegKeyStrParamRead(ARoot, AKey, AName);
  if Trim(V) = '' then exit;
  if (ADefault <> '') and SameText(Trim(V), ADefault) then exit;
  Verdict := EntryVerdict(V, AKind, AExt, A32);
  if Verdict = PlaceNothing then exit;
  Place := AFull + '\' + AKey + ', ' + AName;
  if AName = '' then Place := AFull + '\' + AKey + ', @';
  // Windows' own value is written back in the machine's keys; a user's value goes, so that the
  // machine's applies.
  if (ADefault <> '') and (ARoot = 'HKLM') then begin
    if Pos('%', ADefault) > 0 then Kind := 'REG_EXPAND_SZ' else Kind := 'REG_SZ';
    Cure := ' RegKeyParamWrite(''HKLM'', ' + QuotedLiteral(AKey) + ', ' + QuotedLiteral(AName) + ', ' +
      QuotedLiteral(Kind) + ', ' + QuotedLiteral(ADefault) + ');';
  end else
    Cure := ValueCure(ARoot, AKey, AName, -1);
  Finding('$YTK8710', Place, '"' + V + '"', Cure);
  if AFileName <> 'FIX' then exit;
  if Verdict = PlaceKept then LeftOnPurpose(Place)
  else if (ADefault <> '') and (ARoot = 'HKLM') then begin
    RegKeyParamWrite('HKLM', AKey, AName, Kind, ADefault);
    Outcome(SameText(RegKeyStrParamRead('HKLM', AKey, AName), ADefault) or
      SameText(ExpandedPath(RegKeyStrParamRead('HKLM', AKey, AName)), ExpandedPath(ADefault)), Place);
  end else
    DeleteFound(ARoot, AKey, AName, Place);
end;

// Every value of AKey a row names.
procedure JudgeKey(ARoot, AFull, AKey, AValue, ADefault, AKind, AExt : string; A32 : boolean);
var Names : TStringList; I : integer; Head : string;
begin
  if (AValue <> '*') and (Copy(AValue, Length(AValue), 1) <> '*') then begin
    JudgeValue(ARoot, AFull, AKey, AValue, ADefault, AKind, AExt, A32);
    exit;
  end;
  Head := LowerCase(Copy(AValue, 1, Length(AValue) - 1));
  Names := TStringList.Create;
  try
    if RegKeyEnumVal(ARoot, AKey, Names) then
      for I := 0 to Names.Count - 1 do
        if LowerCase(Copy(Names[I], 1, Length(Head))) = Head then
          JudgeValue(ARoot, AFull, AKey, Names[I], ADefault, AKind, AExt, A32);
  finally
    Names.Free;
  end;
end;

// A row's key with its "*" segments walked: each sub-key in turn.
procedure Walk(ARoot, AFull, AKey, AValue, ADefault, AKind, AExt : string; A32 : boolean);
var Names : TStringList; I, P : integer; Head, Tail : string;
begin
  P := Pos('\*', AKey + '\');
  if (P = 0) or (Copy(AKey + '\', P, 3) <> '\*\') then begin
    JudgeKey(ARoot, AFull, AKey, AValue, ADefault, AKind, AExt, A32);
    exit;
  end;
  Head := Copy(AKey, 1, P - 1);
  Tail := Copy(AKey, P + 2, MaxInt);
  Names := TStringList.Create;
  try
    if RegKeyEnumKey(ARoot, Head, Names) then
      for I := 0 to Names.Count - 1 do
        Walk(ARoot, AFull, Head + '\' + Names[I] + Tail, AValue, ADefault, AKind, AExt, A32);
  finally
    Names.Free;
  end;
end;

var
  I, R : integer;
  Key, MachineKey : string;

begin
  Rows := TStringList.Create;
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  try
    Row(Ntcv + 'Winlogon', 'UIHost', 'logonui.exe', 'C', '');
    Row(Ntcv + 'Winlogon', 'GinaDLL', '', 'F', '');
    Row(Ntcv + 'Winlogon', 'VmApplet', 'rundll32 shell32,Control_RunDLL "sysdm.cpl"', 'C', '');
    Row(Ntcv + 'Winlogon', 'AppSetup', '', 'C', '');
    Row(Control + 'Session Manager\Environment', 'ComSpec', '%SystemRoot%\system32\cmd.exe', 'C', '');
    Row(Control + 'Session Manager\SubSystems', 'Kmode', '\SystemRoot\System32\win32k.sys', 'F', '');
    Row(Control + 'Session Manager\SubSystems', 'Posix', '', 'C', '');
    Row(Control + 'BootVerificationProgram', 'ImageName', '', 'C', '');
    Row(Control + 'Lsa\AccessProviders\Windows NT Access Provider', 'ProviderPath',
      '%SystemRoot%\system32\ntmarta.dll', 'F', '');
    Row(Ntcv + 'Event Viewer', 'MicrosoftRedirectionProgram', '', 'C', '');
    Row('Control Panel\IOProcs', '*', '', 'F', '');
    Row('Software\Microsoft\Windows\CurrentVersion\Internet Settings', 'AutoConfigProxy', 'wininet.dll', 'F', '');
    Row('Software\Policies\Microsoft\Windows\System', 'Scripts', '', 'C', '');
    Row(Control + 'Terminal Server\Wds\rdpwd', 'StartupPrograms', 'rdpclip', 'L', '.exe');
    Row(Services + 'NetBIOS\Parameters\Winsock', 'HelperDllName', '%SystemRoot%\System32\wshnetbs.dll', 'F', '');
    Row('Software\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\BackupPath', '', '', 'C', '');
    Row('Software\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\cleanuppath', '', '', 'C', '');
    Row('Software\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\DefragPath', '', '', 'C', '');
    Row(Ntcv + 'AeDebug', 'Debugger', '', 'C', '');
    Row('Software\Microsoft\Windows Scripting Host\Locations', 'CScript', '%SystemRoot%\System32\cscript.exe', 'F', '');
    Row('Software\Microsoft\Windows Scripting Host\Locations', 'WScript', '%SystemRoot%\System32\wscript.exe', 'F', '');
    Row(Ntcv + 'Drivers32', '*', '', 'F', '');
    Row(Ntcv + 'Drivers32\Terminal Server\RDP', '*', '', 'F', '');
    Row(Ntcv + 'Drivers', '*', '', 'F', '');
    Row(Ntcv + 'Asr\Commands', '*', '', 'C', '');
    Row(Ntcv + 'WOW\boot', '*', '', 'F', '');
    Row('Software\Microsoft\Windows\CurrentVersion\Control Panel\Cpls', '*', '', 'F', '');
    // The provider lists: one entry per sub-key.
    Row('Software\Microsoft\Shared Tools\MSConfig\startupreg\*', 'command', '', 'C', '');
    Row(Ntcv + 'Winlogon\GPExtensions\*', 'DllName', '', 'F', '.dll');
    Row(Services + '*\Performance', 'Library', '', 'F', '');
    Row(Services + 'Eventlog\*', 'EventMessageFile', '', 'L', '');
    Row(Services + 'Eventlog\*', 'DisplayNameFile', '', 'L', '');
    Row(Services + 'Eventlog\*\*', 'EventMessageFile', '', 'L', '');
    Row(Services + 'Eventlog\*\*', 'DisplayNameFile', '', 'L', '');
    Row(Services + '*\NetworkProvider', 'ProviderPath', '', 'F', '');
    Row(Services + 'W32Time\TimeProviders\*', 'DllName', '', 'F', '');
    Row(Ntcv + 'OpenGLDrivers\*', 'DLL', '', 'F', '.dll');
    Row(Ntcv + 'WUDF\Services\*', 'HostProcessImagePath', '', 'F', '');
    Row(Services + 'RemoteAccess\Accounting\Providers\*', 'Path', '', 'F', '');
    Row(Services + 'RemoteAccess\Authentication\Providers\*', 'Path', '', 'F', '');
    Row(Services + 'WinTrust\SubjectPackages\*', '$DLL', '', 'F', '');
    Row(Services + 'WinTrust\TrustProviders\*', '$DLL', '', 'F', '');
    Row(Services + 'i8042prt\Parameters', 'LayerDriver*', '', 'F', '');
    Row(Services + 'RemoteAccess\RouterManagers\*', 'DLLPath', '', 'F', '');
    Row('Software\Microsoft\ASP.NET\*', 'DllFullPath', '', 'F', '');
    Row(Services + 'RasMan\PPP\ControlProtocols\*', 'Path', '', 'F', '');
    Row(Services + 'RasMan\PPP\EAP\*', 'ConfigUiPath', '', 'F', '');
    Row(Services + 'RasMan\PPP\EAP\*', 'IdentityPath', '', 'F', '');
    Row(Services + 'RasMan\PPP\EAP\*', 'InteractiveUIPath', '', 'F', '');
    Row(Services + 'RasMan\PPP\EAP\*', 'Path', '', 'F', '');
    Row(Ntcv + 'Accessibility\Utility Manager\*', 'Application path', '', 'C', '');
    Row(Control + 'MPRServices\*', 'DLLName', '', 'F', '');
    Row('Software\Microsoft\Cryptography\Defaults\Provider\*', 'Image Path', '', 'F', '.dll');
    Row('Software\Microsoft\Cryptography\Protect\Providers\*', 'Image Path', '', 'F', '.dll');
    UserRoots(Roots, Full, Prefix);
    for I := 0 to Rows.Count - 1 do
    begin
      Key := Field(Rows[I], 0);
      MachineKey := Key;
      if LowerCase(Copy(Key, 1, 9)) = 'software\' then MachineKey := 'SOFTWARE\' + Copy(Key, 10, MaxInt);
      if LowerCase(Copy(Key, 1, 7)) = 'system\' then MachineKey := 'SYSTEM\' + Copy(Key, 8, MaxInt);
      if LowerCase(Copy(Key, 1, 14)) <> 'control panel\' then
      begin
        Walk('HKLM', 'HKEY_LOCAL_MACHINE', MachineKey, Field(Rows[I], 1), Field(Rows[I], 2), Field(Rows[I], 3),
          Field(Rows[I], 4), false);
        if Key32Of(MachineKey) <> '' then
          Walk('HKLM', 'HKEY_LOCAL_MACHINE', Key32Of(MachineKey), Field(Rows[I], 1), Field(Rows[I], 2),
            Field(Rows[I], 3), Field(Rows[I], 4), true);
      end;
      // The user's keys of the table: those of Software and of Control Panel, one level only.
      if (Pos('*', Key) = 0) and ((LowerCase(Copy(Key, 1, 9)) = 'software\') or
         (LowerCase(Copy(Key, 1, 14)) = 'control panel\')) then
        for R := 0 to Roots.Count - 1 do
          JudgeKey(Roots[R], Full[R], Prefix[R] + Key, Field(Rows[I], 1), '', Field(Rows[I], 3), Field(Rows[I], 4),
            false);
    end;
  finally
    Rows.Free;
    Roots.Free;
    Full.Free;
    Prefix.Free;
  end;
end.
