{ A packed program outside the Windows folder, without a visible window, that waits for
  connections on a TCP port: the shape of a backdoor. Packing alone is common, and so are
  servers; the three together outside the system's own files are worth a look. }
begin
  if ((QueryTokenVal('FILE.Packed#', 0) = 1) or (QueryTokenVal('FILE.PackedS#', 0) = 1)) and
     (QueryTokenVal('TCP.TCPPortListen', 0) > 0) and (QueryTokenVal('WND.VisibleC', 0) > 0) and
     (QueryTokenVal('FILE.SysDir#', 0) = 0) then
  begin
    AddToLog('$YTK2326 TCP.TCPPortListen=' + IntToStr(QueryTokenVal('TCP.TCPPortListen', 0)) +
             ', WND.VisibleC=' + IntToStr(QueryTokenVal('WND.VisibleC', 0)));
    AddToken('ES.PackedListener#', 1);
  end;
end.
