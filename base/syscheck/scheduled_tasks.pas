// The task scheduler starts the program of every task's action at the time or event the task
// names (at logon, at start, every few minutes), as the user or the system account the task
// names: the start-up place malware takes most often today, as no Run list shows it. Windows and
// installed software keep their own tasks there (updaters, maintenance), so a task is judged by
// what it starts, as the run keys are: one whose program or a file it is given lies in a folder a
// user can write, is missing or was found by the scan is named; the fixing run quarantines the
// task's file (the quarantine keeps it for the undo), deletes it and deletes the task from the
// scheduler's registry cache (its Tree entry and the lists its Id stands in, which the registry
// backup keeps). The others are the report's task table's.
const
  Cache = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache\';

{$USE places}

var
  Tasks, Done : TStringList;
  I, P, L : integer;
  Folder, F, Cmd, Shown, Rel, Id, Cure : string;

// The cure of a task: its file and its entries in the cache.
function TaskCure(AFile, ARel, AId : string) : string;
var J : integer; Lists : string;
begin
  Result := ' if QuarantineFile(' + QuotedLiteral(AFile) + ', ''$YTK8714'') then DeleteFile(' + QuotedLiteral(AFile) +
    '); RegKeyDel(''HKLM'', ' + QuotedLiteral(Cache + 'Tree\' + ARel) + ');';
  if AId = '' then exit;
  Lists := 'Tasks|Boot|Logon|Plain|Maintenance|';
  while Lists <> '' do begin
    J := Pos('|', Lists);
    Result := Result + ' RegKeyDel(''HKLM'', ' + QuotedLiteral(Cache + Copy(Lists, 1, J - 1) + '\' + AId) + ');';
    Delete(Lists, 1, J);
  end;
end;

procedure Remove(AFile, ARel, AId : string);
var Lists, K : string; J : integer;
begin
  if QuarantineFile(AFile, '$YTK8714') then DeleteFile(AFile);
  RegKeyDel('HKLM', Cache + 'Tree\' + ARel);
  if AId <> '' then begin
    Lists := 'Tasks|Boot|Logon|Plain|Maintenance|';
    while Lists <> '' do begin
      J := Pos('|', Lists);
      K := Cache + Copy(Lists, 1, J - 1) + '\' + AId;
      if RegKeyExists('HKLM', K) then RegKeyDel('HKLM', K);
      Delete(Lists, 1, J);
    end;
  end;
  if FileExists(AFile) or RegKeyExists('HKLM', Cache + 'Tree\' + ARel) then AddToLog(' >>> $YTK8106: ' + AFile, 10)
  else AddToLog(' >>> $YTK8105: ' + AFile, 2);
end;

begin
  Tasks := TStringList.Create;
  Done := TStringList.Create;
  try
    Folder := GetWindowsDirectoryPath;
    if (Folder <> '') and ScheduledTasks(Tasks) then
      for I := 0 to Tasks.Count - 1 do
      begin
        P := Pos('=', Tasks[I]);
        if P = 0 then continue;
        F := Copy(Tasks[I], 1, P - 1);
        Cmd := Copy(Tasks[I], P + 1, MaxInt);
        if Done.IndexOf(LowerCase(F)) >= 0 then continue;
        // Windows' own tasks start programs of the system folder, some of them missing on
        // editions without the component: nothing to judge.
        if (RegisteredVerdict(Cmd) = PlaceNothing) or not StartEvidence(Cmd) then continue;
        Done.Add(LowerCase(F));
        // The task's path below the Tasks folder is its name in the cache's Tree.
        Rel := F;
        L := Pos('\tasks\', LowerCase(Rel));
        if L > 0 then Rel := Copy(Rel, L + 7, MaxInt);
        Id := RegKeyStrParamRead('HKLM', Cache + 'Tree\' + Rel, 'Id');
        Shown := Cmd;
        Cure := TaskCure(F, Rel, Id);
        Finding('$YTK8714', F, Shown, Cure);
        if AFileName = 'FIX' then Remove(F, Rel, Id);
      end;
  finally
    Tasks.Free;
    Done.Free;
  end;
end.
