// The Command Processor's AutoRun value runs a command each time a command prompt starts, also
// the prompts that scripts and installers open; Windows leaves it unset for the machine and for
// the user. One that starts a program that is there may be the administrator's own (a code page,
// macros, a prompt of a shell add-on): it is named at the low level and the report offers its
// line. One whose program is gone only fails with every prompt, and goes.
const
  Key = 'Software\Microsoft\Command Processor';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Command Processor';

{$USE evidence}

// Commands the command processor runs itself: a line starting with one names no program.
function IsInternal(AWord : string) : boolean;
begin
  Result := Pos(',' + LowerCase(AWord) + ',',
    ',if,echo,set,call,start,cd,chdir,cls,title,prompt,pushd,popd,path,rem,for,color,ver,setlocal,endlocal,') > 0;
end;

// Splits a command into the program it starts (the quoted text at its start, else its first
// word, which ends at a blank or at one of the command processor's characters & | < > ( ) and
// what follows. "start" and "call" start the program named after them (after start's switches
// and the window title it takes in quotes).
procedure SplitCommand(ACommand : string; var AProgram, ARest : string);
var s, ch : string; i : integer; again : boolean;
begin
  s := Trim(ACommand);
  repeat
    AProgram := '';
    while Copy(s, 1, 1) = '@' do s := TrimLeft(Copy(s, 2, MaxInt));
    if Copy(s, 1, 1) = '"' then begin
      Delete(s, 1, 1);
      i := Pos('"', s);
      if i = 0 then i := Length(s) + 1;
      AProgram := Copy(s, 1, i - 1);
      ARest := Copy(s, i + 1, MaxInt);
    end else begin
      i := 1;
      while i <= Length(s) do begin
        ch := Copy(s, i, 1);
        if Pos(ch, ' &|<>(' + #9) > 0 then break;
        AProgram := AProgram + ch;
        i := i + 1;
      end;
      ARest := Copy(s, i, MaxInt);
    end;
    again := SameText(AProgram, 'start') or SameText(AProgram, 'call');
    if again then begin
      s := Trim(ARest);
      while Copy(s, 1, 1) = '/' do begin
        i := Pos(' ', s);
        if i = 0 then s := '' else s := TrimLeft(Copy(s, i + 1, MaxInt));
      end;
      if SameText(AProgram, 'start') and (Copy(s, 1, 1) = '"') then begin
        Delete(s, 1, 1);
        i := Pos('"', s);
        if i = 0 then s := '' else s := TrimLeft(Copy(s, i + 1, MaxInt));
      end;
      again := s <> '';
    end;
  until not again;
end;

function ProgramThere(AName : string) : boolean;
begin
  Result := FileExists(NormalFileName(AName));
  if not Result and (ExtractFileExt(AName) = '') then
    Result := FileExists(NormalFileName(AName + '.exe')) or FileExists(NormalFileName(AName + '.com')) or
              FileExists(NormalFileName(AName + '.bat')) or FileExists(NormalFileName(AName + '.cmd'));
end;

// 0 without an AutoRun, 1 for one whose program is there, 2 for one with evidence against it:
// its program is gone, lies in a folder a user can write, or was found by the scan.
function Level(ARoot, AKey : string) : integer;
var s, p, rest : string;
begin
  Result := 0;
  s := Trim(RegKeyStrParamRead(ARoot, AKey, 'AutoRun'));
  if s = '' then exit;
  SplitCommand(s, p, rest);
  // Every command of a chain and every file a host program is given counts, as in the check.
  if RunsUserFile(s) then Result := 2
  else if (p = '') or IsInternal(p) then Result := 1
  else if IsUserWritablePath(p) or NamesDeleted(s) or not ProgramThere(p) then Result := 2
  else Result := 1;
end;

// Takes out an AutoRun with evidence against it; False, with the place logged, when it stays.
function Drop(ARoot, AFullRoot, AKey : string) : boolean;
begin
  Result := true;
  if Level(ARoot, AKey) < 2 then exit;
  RegKeyParamDel(ARoot, AKey, 'AutoRun');
  Result := not RegKeyParamExists(ARoot, AKey, 'AutoRun');
  if not Result then AddToLog('$YTK5500: ' + AFullRoot + '\' + AKey + ', AutoRun', 10);
end;

function Check : integer;
begin
  Result := Max(Level('HKLM', Key), Level('HKCU', Key));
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
  Result := Max(Check, Level('HKLM', Key32));
end;

function Fix64 : integer;
var wow : boolean;
begin
  Result := Fix;
  wow := Drop('HKLM', 'HKEY_LOCAL_MACHINE', Key32);
  if not wow then Result := 0;
end;
