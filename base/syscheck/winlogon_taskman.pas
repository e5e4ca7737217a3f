// Winlogon also starts the program of its Taskman value (as the task manager) and of its System
// value at logon. Windows leaves Taskman out and System empty; a program in either starts with
// the system and hides from most autorun lists. A task manager of another maker that is there,
// outside the folders a user can write, may be set on purpose: it is reported and left; one in a
// user's folder, one the scan found and one that is gone go.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Winlogon';

{$USE findings}
{$USE evidence}

var
  V, Place : string;
begin
  V := RegKeyStrParamRead('HKLM', Key, 'Taskman');
  if Trim(V) <> '' then
  begin
    Place := 'HKEY_LOCAL_MACHINE\' + Key + ', Taskman';
    Finding('$YTK2402', Place, '"' + V + '"', ' RegKeyParamDel(''HKLM'', ' + QuotedLiteral(Key) + ', ''Taskman'');');
    if AFileName = 'FIX' then
      if IsDeliberateProgram(V) then LeftOnPurpose(Place)
      else
      begin
        RegKeyParamDel('HKLM', Key, 'Taskman');
        Outcome(not RegKeyParamExists('HKLM', Key, 'Taskman'), Place);
      end;
  end;
  V := RegKeyStrParamRead('HKLM', Key, 'System');
  if Trim(V) <> '' then
  begin
    Place := 'HKEY_LOCAL_MACHINE\' + Key + ', System';
    Finding('$YTK2402', Place, '"' + V + '"', ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''System'', '''');');
    if AFileName = 'FIX' then
      if IsDeliberateProgram(V) then LeftOnPurpose(Place)
      else
      begin
        RegKeyStrParamWrite('HKLM', Key, 'System', '');
        Outcome(Trim(RegKeyStrParamRead('HKLM', Key, 'System')) = '', Place);
      end;
  end;
end.
