// After a deletion: the Command Processor's AutoRun starts (or names) a file the deletion
// removed, and every command prompt would begin with an error. The value goes. An AutoRun that
// names no deleted file stays, whatever it runs: a code page, macros or a prompt of the
// administrator's own are not the clean-up's to judge.
const
  Key = 'Software\Microsoft\Command Processor';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Command Processor';

{$USE deleted}

function Dangling(ARoot, AKey : string) : boolean;
begin
  Result := NamesDeleted(RegKeyStrParamRead(ARoot, AKey, 'AutoRun'));
end;

// Takes the value out where it names a deleted file; False, with the place logged, when it stays.
function Drop(ARoot, AFullRoot, AKey : string) : boolean;
begin
  Result := true;
  if not Dangling(ARoot, AKey) then exit;
  RegKeyParamDel(ARoot, AKey, 'AutoRun');
  Result := not RegKeyParamExists(ARoot, AKey, 'AutoRun');
  if not Result then AddToLog('$YTK5500: ' + AFullRoot + '\' + AKey + ', AutoRun', 10);
end;

function Check : integer;
begin
  Result := 0;
  if Dangling('HKLM', Key) or Dangling('HKCU', Key) then Result := 2;
end;

function Fix : integer;
var machine, user : boolean;
begin
  machine := Drop('HKLM', 'HKEY_LOCAL_MACHINE', Key);
  user := Drop('HKCU', 'HKEY_CURRENT_USER', Key);
  if machine and user then Result := 1 else Result := 0;
end;

function Check64 : integer;
begin
  Result := Check;
  if Dangling('HKLM', Key32) then Result := 2;
end;

function Fix64 : integer;
var wow : boolean;
begin
  Result := Fix;
  wow := Drop('HKLM', 'HKEY_LOCAL_MACHINE', Key32);
  if not wow then Result := 0;
end;
