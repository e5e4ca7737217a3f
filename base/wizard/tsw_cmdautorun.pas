// The Command Processor's AutoRun value runs a command each time a command prompt starts, also
// the prompts that scripts and installers open; Windows leaves it unset for the machine and for
// the user.
const
  Key = 'Software\Microsoft\Command Processor';

function HasAutoRun(ARoot : string) : boolean;
begin
  Result := Trim(RegKeyStrParamRead(ARoot, Key, 'AutoRun')) <> '';
end;

function Check : integer;
begin
  Result := 0;
  if HasAutoRun('HKLM') or HasAutoRun('HKCU') then Result := 2;
end;

function Fix : integer;
begin
  if HasAutoRun('HKLM') then RegKeyParamDel('HKLM', Key, 'AutoRun');
  if HasAutoRun('HKCU') then RegKeyParamDel('HKCU', Key, 'AutoRun');
  Result := 1;
end;

function Check64 : integer;
begin
  Result := Check;
  if Trim(RegKeyStrParamRead('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Command Processor', 'AutoRun')) <> '' then
    Result := 2;
end;

function Fix64 : integer;
begin
  Result := Fix;
  if Trim(RegKeyStrParamRead('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Command Processor', 'AutoRun')) <> '' then
    RegKeyParamDel('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Command Processor', 'AutoRun');
end;
