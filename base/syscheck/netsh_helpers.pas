// netsh.exe loads the DLL of every helper its key names (NetSh: one value per helper) whenever it
// runs, and Windows and the tools that configure the network run it often, as an administrator:
// a helper DLL is code run at every such call. Windows' own helpers are bare names of the system
// folder and raise nothing; another is named and offered; the fixing run deletes one whose DLL
// lies in a folder a user can write, was found by the scan or is gone, and leaves one of
// installed software. Both registry views.
{$USE places}

begin
  JudgeMachineValues('$YTK8704', 'SOFTWARE\Microsoft\NetSh', '', false);
end.
