// The browser opens Start Page (Default_Page_URL when the user resets it) at every start.
// A policy Start Page (the machine's or the user's) opens in the preference's place, and the
// HomePage lock keeps the page as the policy has it: either one keeps the preference as it is.
{$USE browserpage}

begin
  CheckBrowserPage('$YTK2417', 'Software\Microsoft\Internet Explorer\Main', 'Start Page', 'Default_Page_URL',
    'about:blank', 'Software\Policies\Microsoft\Internet Explorer\Main',
    'Software\Policies\Microsoft\Internet Explorer\Control Panel', 'HomePage');
end.
