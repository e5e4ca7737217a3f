{ A process that the ordinary process list does not show, found only by the hidden-process
  search: the system has no reason to hide its own processes, rootkits hide theirs. }
begin
  if QueryTokenVal('PROC.Hidden#', 0) = 1 then
  begin
    AddToLog('$YTK2320 PROC.Hidden');
    AddToken('ES.HiddenProcess#', 1);
  end;
end.
