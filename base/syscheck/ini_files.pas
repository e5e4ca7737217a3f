// The start-up places of the old Windows files that Windows still reads: win.ini's load= and
// run= of [windows] (the registry's Load and Run map onto them), system.ini's shell= of [boot]
// (Explorer.exe, the desktop Winlogon starts) and SCRNSAVE.EXE=, and a winstart.bat in the
// Windows folder. Windows leaves load=, run= and the screen saver empty and shell= Explorer.exe,
// and ships no winstart.bat: anything else is named and offered. The fixing run empties a value
// (shell=: Explorer.exe again) whose program lies in a folder a user can write, was found by the
// scan or is gone, after a copy of the file went into the quarantine for the undo; winstart.bat,
// whose commands no check reads, is only offered.
{$USE places}

var
  Files, Sections, Keys, Defaults : TStringList;
  I, Verdict : integer;
  Win, F, V, Place, Want, Bat : string;

begin
  Win := GetWindowsDirectoryPath;
  if Win = '' then exit;
  Files := TStringList.Create;
  Sections := TStringList.Create;
  Keys := TStringList.Create;
  Defaults := TStringList.Create;
  try
    Files.Add('win.ini'); Sections.Add('windows'); Keys.Add('load'); Defaults.Add('');
    Files.Add('win.ini'); Sections.Add('windows'); Keys.Add('run'); Defaults.Add('');
    Files.Add('system.ini'); Sections.Add('windows'); Keys.Add('load'); Defaults.Add('');
    Files.Add('system.ini'); Sections.Add('windows'); Keys.Add('run'); Defaults.Add('');
    Files.Add('system.ini'); Sections.Add('boot'); Keys.Add('shell'); Defaults.Add('Explorer.exe');
    Files.Add('system.ini'); Sections.Add('boot'); Keys.Add('SCRNSAVE.EXE'); Defaults.Add('');
    for I := 0 to Files.Count - 1 do
    begin
      F := Win + Files[I];
      if not FileExists(F) then continue;
      V := Trim(INIStrParamRead(F, Sections[I], Keys[I], ''));
      if (V = '') or SameText(V, Defaults[I]) then continue;
      Verdict := RegisteredVerdict(V);
      if (Verdict = PlaceNothing) and (Defaults[I] = '') then Verdict := PlaceKept;
      if Verdict = PlaceNothing then continue;
      Place := F + ', [' + Sections[I] + '] ' + Keys[I];
      Want := Defaults[I];
      Finding('$YTK8718', Place, '"' + V + '"', ' INIStrParamWrite(' + QuotedLiteral(F) + ', ' + QuotedLiteral(Sections[I]) +
        ', ' + QuotedLiteral(Keys[I]) + ', ' + QuotedLiteral(Want) + ');');
      if AFileName <> 'FIX' then continue;
      if Verdict = PlaceKept then begin
        LeftOnPurpose(Place);
        continue;
      end;
      if not QuarantineFile(F, '$YTK8718') then begin
        Outcome(false, Place);
        continue;
      end;
      INIStrParamWrite(F, Sections[I], Keys[I], Want);
      Outcome(Trim(INIStrParamRead(F, Sections[I], Keys[I], '')) = Want, Place);
    end;
    Bat := Win + 'winstart.bat';
    if FileExists(Bat) then
      Finding('$YTK8718', Bat, '', ' if QuarantineFile(' + QuotedLiteral(Bat) + ', ''$YTK8718'') then DeleteFile(' +
        QuotedLiteral(Bat) + ');');
  finally
    Files.Free;
    Sections.Free;
    Keys.Free;
    Defaults.Free;
  end;
end.
