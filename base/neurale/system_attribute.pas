{ A program file with the system attribute outside the Windows folder: Windows marks only its
  own files so, and malware borrows the mark to look like a system file to Explorer and the
  user, who then leave it alone. }
begin
  if (QueryTokenVal('FILE.Attr.System#', 0) = 1) and (QueryTokenVal('FILE.SysDir#', 0) = 0) then
  begin
    AddToLog('$YTK2322 FILE.Attr.System=1, FILE.SysDir=0');
    AddToken('ES.PosesAsSystem#', 1);
  end;
end.
