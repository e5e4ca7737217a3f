{ A process without a visible window connected to mail ports (25, 110): a mail client shows a
  window; a mass mailer or a spy that sends what it gathered does not. }
begin
  if (QueryTokenVal('TCP.Listen.Mail', 0) > 0) and (QueryTokenVal('WND.VisibleC', 0) > 0) then
  begin
    AddToLog('$YTK2325 TCP.Listen.Mail=' + IntToStr(QueryTokenVal('TCP.Listen.Mail', 0)) +
             ', WND.VisibleC=' + IntToStr(QueryTokenVal('WND.VisibleC', 0)));
    AddToken('ES.WindowlessMail#', 1);
  end;
end.
