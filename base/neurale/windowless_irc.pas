{ A process without a visible window connected to IRC ports (6666-6668): chat clients show a
  window, a bot that takes its orders over IRC does not. }
begin
  if (QueryTokenVal('TCP.Listen.IRC', 0) > 0) and (QueryTokenVal('WND.VisibleC', 0) > 0) then
  begin
    AddToLog('$YTK2324 TCP.Listen.IRC=' + IntToStr(QueryTokenVal('TCP.Listen.IRC', 0)) +
             ', WND.VisibleC=' + IntToStr(QueryTokenVal('WND.VisibleC', 0)));
    AddToken('ES.WindowlessIrc#', 1);
  end;
end.
