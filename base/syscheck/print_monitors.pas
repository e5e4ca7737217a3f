// The spooler loads the DLL of every port monitor (Print\Monitors, value Driver) into itself at
// start, as the system account, and keeps it loaded: a place malware takes for a service no
// service list shows. Windows' own monitors (Local Port, Standard TCP/IP Port, USB, WSD, the
// app monitor) name DLLs of the system folder and raise nothing; a printer maker's monitor is
// named and offered, and left; one whose DLL lies in a folder a user can write, was found by
// the scan or is gone is deleted.
{$USE places}

begin
  JudgeSubKeyFiles('$YTK8701', 'SYSTEM\CurrentControlSet\Control\Print\Monitors', 'Driver', '');
end.
