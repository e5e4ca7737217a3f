// Empties the browser's cache of downloaded pages and files, where exploit pages and dropped
// files wait to be opened again.
begin
  AddToLog('$YTK2866 ' + IntToStr(GetIECacheItemsCount));
  ClearIECache;
end.
