// The command processor runs the AutoRun command of the user's and of the machine's Command
// Processor key every time it starts, also for every batch file and every "cmd /c" of other
// programs; 32-bit programs' command prompts read the machine's key in the 32-bit view
// (Wow6432Node). Windows sets none; a command there starts with every command prompt, unseen.
// Users and tools put their own there too (a code page, doskey macros, a batch file of their
// own): every AutoRun is reported, and only one whose program is in a folder a user can write,
// was found by the scan or is gone is removed automatically.
const
  Key = 'Software\Microsoft\Command Processor';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Command Processor';

{$USE findings}
{$USE evidence}

var
  Roots, Full, Keys : array[0..2] of string;
  I : integer;
  V, Place : string;

begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER'; Keys[0] := Key;
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE'; Keys[1] := Key;
  Roots[2] := 'HKLM'; Full[2] := 'HKEY_LOCAL_MACHINE'; Keys[2] := Key32;
  for I := 0 to 2 do
  begin
    V := RegKeyStrParamRead(Roots[I], Keys[I], 'AutoRun');
    if Trim(V) = '' then continue;
    Place := Full[I] + '\' + Keys[I] + ', AutoRun';
    Finding('$YTK2423', Place, '"' + V + '"',
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Keys[I]) + ', ''AutoRun'');');
    if AFileName <> 'FIX' then continue;
    if not ProgramEvidence(V) then
      LeftOnPurpose(Place)
    else
    begin
      RegKeyParamDel(Roots[I], Keys[I], 'AutoRun');
      Outcome(not RegKeyParamExists(Roots[I], Keys[I], 'AutoRun'), Place);
    end;
  end;
end.
