// The system's own anti-malware skips every path, program and file extension its exclusion lists
// name (Windows Defender\Exclusions and the policy's Exclusions: Paths, Processes, Extensions):
// malware adds its own folder there, or a whole drive, so that nothing it drops is looked at.
// Windows excludes nothing. An exclusion that takes in a profile (AppData, Temp, the whole
// profile), the temporary folder, a drive's root, the Windows folder or a program folder as a
// whole, a file the scan found, or a program or script extension goes on every machine: no company
// excludes those from the scan of a machine it runs. A folder a user made (a build folder at a
// drive's root) is a company's own on a machine run by a domain or an update server: named and
// offered, and left; elsewhere it goes. Any other exclusion (a folder of installed software, a
// data extension of a database) is named and offered, and left.
{$USE places}

var
  Lists, Names : TStringList;
  K, L, I, Verdict : integer;
  Key, Item, Profiles, Place : string;

// A folder no exclusion takes in on a machine a company runs.
function IsBroad(APath : string) : boolean;
var p : string;
begin
  p := ExpandedPath(APath);
  Result := (Length(p) <= 3) or (p = '*') or (Copy(p, 1, 2) = '*\') or
    SameText(p, ExpandedPath(GetWindowsDirectoryPath)) or
    SameText(p, ExpandedPath(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion', 'ProgramFilesDir'))) or
    SameText(p, ExpandedPath(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion', 'ProgramFilesDir (x86)'))) or
    ((Profiles <> '') and (IsUnder(p, Profiles) or SameText(p, Profiles))) or
    IsUnder(p, GetWindowsDirectoryPath + 'Temp');
end;

function PathVerdict(APath : string) : integer;
begin
  if NamesDeleted(APath) or IsBroad(APath) then Result := PlaceUndone
  else if IsUserWritableFolder(ExpandedPath(APath)) then begin
    if IsManagedMachine then Result := PlaceKept else Result := PlaceUndone;
  end else Result := PlaceKept;
end;

function ExtensionVerdict(AExt : string) : integer;
var e : string;
begin
  e := LowerCase(Trim(AExt));
  if Copy(e, 1, 1) = '*' then e := Copy(e, 2, MaxInt);
  if Copy(e, 1, 1) <> '.' then e := '.' + e;
  if Pos('|' + e + '|', '|.exe|.dll|.sys|.scr|.com|.pif|.cpl|.ocx|.bat|.cmd|.ps1|.psm1|.vbs|.vbe|.js|.jse|.wsf|' +
    '.wsh|.hta|.lnk|.jar|.msi|.msp|.reg|.*|.|') > 0 then Result := PlaceUndone
  else Result := PlaceKept;
end;

begin
  Lists := TStringList.Create;
  Names := TStringList.Create;
  try
    Profiles := ExpandedPath(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList',
      'ProfilesDirectory'));
    Lists.Add('Paths');
    Lists.Add('Processes');
    Lists.Add('Extensions');
    for K := 0 to 1 do
      for L := 0 to Lists.Count - 1 do
      begin
        if K = 0 then Key := 'SOFTWARE\Microsoft\Windows Defender\Exclusions\' + Lists[L]
        else Key := 'SOFTWARE\Policies\Microsoft\Windows Defender\Exclusions\' + Lists[L];
        Names.Clear;
        if not RegKeyEnumVal('HKLM', Key, Names) then continue;
        for I := 0 to Names.Count - 1 do
        begin
          Item := Trim(Names[I]);
          if Item = '' then continue;
          if L = 2 then Verdict := ExtensionVerdict(Item)
          else if (L = 1) and (Pos('\', Item) = 0) then begin
            // A program by its name alone: every program of that name, wherever it lies.
            if IsManagedMachine then Verdict := PlaceKept else Verdict := PlaceUndone;
          end else Verdict := PathVerdict(Item);
          Place := 'HKEY_LOCAL_MACHINE\' + Key + ', ' + Names[I];
          JudgeEntry('$YTK8716', 'HKLM', Key, Names[I], Place, '"' + Names[I] + '"', Verdict);
        end;
      end;
  finally
    Lists.Free;
    Names.Free;
  end;
end.
