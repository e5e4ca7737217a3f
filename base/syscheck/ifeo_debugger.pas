// A Debugger value under Image File Execution Options makes Windows start that program instead
// of the executable the key is named after, with the executable as its argument. With UseFilter
// set, Windows takes the Debugger of the sub-key whose FilterFullPath is the program's path
// instead: a place no look at the image's own key shows. Windows sets none; malware uses them to
// start itself in place of a common program, or to stop anti-malware and system tools from
// starting at all. In front of a security product, a cleaning tool or a system tool (Task
// Manager, the Registry Editor, ...) it is such a block and goes, whatever it names. In front of
// a command shell or a script host it is what a company's hardening sets: kept and offered on a
// managed machine, unless what it starts has evidence against it, and undone on a home machine.
// One that sends any program to a program of Windows itself (svchost.exe, systray.exe, ...) is
// no debugger but a block, and goes too. In front of another program, a debugger that is there,
// outside the folders a user can write, may be the user's own choice (a process explorer in place
// of a task manager of another name): it is reported, and goes only on evidence (a program in a
// user's folder, one the scan found, one that is gone). Both registry views are read: 32-bit
// programs start through the Wow6432Node keys.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

{$USE findings}
{$USE blocks}

var
  Names, Filters : TStringList;
  I, J, K : integer;
  Sub, Base : string;

// The Debugger at AKey, standing in front of AImage.
procedure Judge(AImage, AKey : string);
var V, Place : string;
begin
  V := RegKeyStrParamRead('HKLM', AKey, 'Debugger');
  if Trim(V) = '' then exit;
  Place := 'HKEY_LOCAL_MACHINE\' + AKey + ', Debugger';
  Finding('$YTK2403', Place, '"' + V + '"', ValueCure('HKLM', AKey, 'Debugger', -1));
  if AFileName <> 'FIX' then exit;
  if IsProtectedTool(AImage) then
    DeleteFound('HKLM', AKey, 'Debugger', Place)
  else if IsShellHostName(AImage) then begin
    if ShellBlockStays(AImage, V) then LeftOnPurpose(Place) else DeleteFound('HKLM', AKey, 'Debugger', Place);
  end else if SendsToSystemProgram(V) or not IsDeliberateProgram(V) then
    DeleteFound('HKLM', AKey, 'Debugger', Place)
  else
    LeftOnPurpose(Place);
end;

begin
  Names := TStringList.Create;
  Filters := TStringList.Create;
  try
    for K := 0 to 1 do
    begin
      if K = 0 then Base := Key else Base := Key32;
      Names.Clear;
      if not RegKeyEnumKey('HKLM', Base, Names) then continue;
      for I := 0 to Names.Count - 1 do
      begin
        Sub := Base + '\' + Names[I];
        Judge(Names[I], Sub);
        if not RegKeyParamExists('HKLM', Sub, 'UseFilter') or (RegKeyIntParamRead('HKLM', Sub, 'UseFilter') = 0) then
          continue;
        Filters.Clear;
        if RegKeyEnumKey('HKLM', Sub, Filters) then
          for J := 0 to Filters.Count - 1 do Judge(Names[I], Sub + '\' + Filters[J]);
      end;
    end;
  finally
    Names.Free;
    Filters.Free;
  end;
end.
