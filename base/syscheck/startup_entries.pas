// Explorer opens every file of the user's Startup folder and of the all-users one at logon: a
// shortcut starts its target with its arguments, a program or a script starts itself, an
// internet shortcut opens its address. Malware running as the user puts a shortcut there that
// starts a system host program (wscript.exe, rundll32.exe, cmd.exe) with its own file as the
// argument, or puts the file itself. An entry is judged by what it starts, the program and every
// file its arguments name: one of them in a folder a user can write, missing, or found by the
// scan is named, quarantined and deleted (the quarantine keeps it for the undo). An entry that
// starts installed software is the user's own, left to the report's autorun table. The user's
// folder, the all-users one and every other user's whose hive is loaded are read.
const
  UserFolders = 'Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders';
  ShellFolders = 'Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders';

{$USE findings}
{$USE autostart}

var
  Files, Folders, Hives : TStringList;
  I, N : integer;
  Folder, F, Ext, Cmd : string;

// The files a command line names: its program and each argument that is a path (a drive, a
// share or a variable in front), with quotes and a DLL's ",entry" taken away.
function NamesEvidence(ACommand : string) : boolean;
var s, t : string; p : integer;
begin
  Result := StartEvidence(ACommand);
  s := Trim(ACommand);
  // The program itself was judged; the arguments follow it.
  if Copy(s, 1, 1) = '"' then begin
    p := PosEx('"', s, 2);
    if p = 0 then p := Length(s);
    s := Copy(s, p + 1, Length(s));
  end else begin
    p := Pos(' ', s);
    if p = 0 then s := '' else s := Copy(s, p + 1, Length(s));
  end;
  while (Trim(s) <> '') and not Result do begin
    s := TrimLeft(s);
    if Copy(s, 1, 1) = '"' then begin
      p := PosEx('"', s, 2);
      if p = 0 then p := Length(s) + 1;
      t := Copy(s, 2, p - 2);
      s := Copy(s, p + 1, Length(s));
    end else begin
      p := Pos(' ', s);
      if p = 0 then p := Length(s) + 1;
      t := Copy(s, 1, p - 1);
      s := Copy(s, p + 1, Length(s));
    end;
    p := Pos(',', t);
    if p > 0 then t := Copy(t, 1, p - 1);
    if (Copy(t, 2, 2) = ':\') or (Copy(t, 1, 2) = '\\') or (Copy(t, 1, 1) = '%') then
      Result := StartEvidence('"' + t + '"');
  end;
end;

// What an entry starts, as a command line; empty for one that starts nothing to judge (a web
// address, a shortcut that does not load).
function EntryCommand(AFile : string) : string;
var u : string;
begin
  Ext := LowerCase(ExtractFileExt(AFile));
  Result := '';
  if Ext = '.lnk' then
    Result := GetLinkCommand(AFile)
  else if Ext = '.url' then begin
    u := Trim(INIStrParamRead(AFile, 'InternetShortcut', 'URL', ''));
    if LowerCase(Copy(u, 1, 8)) = 'file:///' then
      Result := '"' + StringReplace(Copy(u, 9, Length(u)), '/', '\') + '"';
  end else if LowerCase(ExtractFileName(AFile)) <> 'desktop.ini' then
    Result := '"' + AFile + '"';
end;

begin
  Files := TStringList.Create;
  Folders := TStringList.Create;
  Hives := TStringList.Create;
  try
    Folders.Add(ExpandedPath(RegKeyStrParamRead('HKCU', UserFolders, 'Startup')));
    Folders.Add(ExpandedPath(RegKeyStrParamRead('HKLM', UserFolders, 'Common Startup')));
    // Every other user's folder, as that user's hive names it (Shell Folders: already expanded).
    if OtherUserHives(Hives) then
      for I := 0 to Hives.Count - 1 do
      begin
        Folder := ExpandedPath(RegKeyStrParamRead('HKUS', Hives[I] + '\' + ShellFolders, 'Startup'));
        if (Folder <> '') and (Folders.IndexOf(Folder) < 0) then Folders.Add(Folder);
      end;
    for I := 0 to Folders.Count - 1 do
    begin
      Folder := Folders[I];
      if (Trim(Folder) = '') or not DirectoryExists(Folder) then continue;
      Files.Clear;
      SearchFiles(Folder, '*', Files, true, false);
      for N := 0 to Files.Count - 1 do
      begin
        F := Files[N];
        Cmd := EntryCommand(F);
        if (Trim(Cmd) = '') or not NamesEvidence(Cmd) then continue;
        Finding('$YTK8101', F, Cmd, ' if QuarantineFile(' + QuotedLiteral(F) + ', ''$YTK8101'') then DeleteFile(' +
          QuotedLiteral(F) + ');');
        if AFileName <> 'FIX' then continue;
        if QuarantineFile(F, '$YTK8101') then DeleteFile(F);
        if FileExists(F) then AddToLog(' >>> $YTK8106: ' + F, 10) else AddToLog(' >>> $YTK8105: ' + F, 2);
      end;
    end;
  finally
    Files.Free;
    Folders.Free;
    Hives.Free;
  end;
end.
