{ A program that starts with Windows from an autorun place and whose file is hidden, outside
  the Windows folder: an installer does not hide what it registers to start, malware hides its
  file so that the user does not find and delete it. }
begin
  if (QueryTokenVal('File.Autorun#', 0) = 1) and (QueryTokenVal('FILE.Attr.Hidden#', 0) = 1) and
     (QueryTokenVal('FILE.SysDir#', 0) = 0) then
  begin
    AddToLog('$YTK2323 File.Autorun=1, FILE.Attr.Hidden=1, FILE.SysDir=0');
    AddToken('ES.HiddenAutorun#', 1);
  end;
end.
