// The browser sends what the user types in its address bar to Search Page (Default_Search_URL
// after a reset). A policy Search Page (the machine's or the user's) is used in the
// preference's place; no lock stands beside it.
{$USE browserpage}

begin
  CheckBrowserPage('$YTK2418', 'Software\Microsoft\Internet Explorer\Main', 'Search Page', 'Default_Search_URL',
    'http://go.microsoft.com/fwlink/?LinkId=54896', 'Software\Policies\Microsoft\Internet Explorer\Main', '', '');
end.
