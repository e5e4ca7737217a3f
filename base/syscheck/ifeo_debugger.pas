// A Debugger value under Image File Execution Options makes Windows start that program instead
// of the executable the key is named after, with the executable as its argument. Windows sets
// none; malware uses it to start itself in place of a common program, or to stop anti-malware
// and system tools from starting at all. In front of a security product or a system tool (Task
// Manager, the Registry Editor, ...) it is such a block and goes, whatever it names: a program
// that is there, or svchost.exe. One that sends any program to svchost.exe or another of
// Windows' own host programs is no debugger but a block, and goes too. In front of another
// program, a debugger that is there, outside
// the folders a user can write, may be the user's own choice (a process explorer in place of a
// task manager of another name): it is reported, and goes only on evidence (a program in a
// user's folder, one the scan found, one that is gone). Both registry views are read: 32-bit
// programs start through the Wow6432Node keys.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options';

{$USE findings}
{$USE evidence}

var
  Names : TStringList;
  I, K : integer;
  Sub, V, Place, Base : string;

begin
  Names := TStringList.Create;
  try
    for K := 0 to 1 do
    begin
      if K = 0 then Base := Key else Base := Key32;
      Names.Clear;
      if not RegKeyEnumKey('HKLM', Base, Names) then continue;
      for I := 0 to Names.Count - 1 do
      begin
        Sub := Base + '\' + Names[I];
        V := RegKeyStrParamRead('HKLM', Sub, 'Debugger');
        if Trim(V) = '' then continue;
        Place := 'HKEY_LOCAL_MACHINE\' + Sub + ', Debugger';
        Finding('$YTK2403', Place, '"' + V + '"', ValueCure('HKLM', Sub, 'Debugger', -1));
        if AFileName <> 'FIX' then continue;
        if not IsProtectedTool(Names[I]) and not SendsToSystemProgram(V) and IsDeliberateProgram(V) then
          LeftOnPurpose(Place)
        else
          DeleteFound('HKLM', Sub, 'Debugger', Place);
      end;
    end;
  finally
    Names.Free;
  end;
end.
