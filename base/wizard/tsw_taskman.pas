// Winlogon's Taskman and System values start a program with every session (Taskman replaces
// the task manager, System loads beside the logon process). Windows sets neither to a program.
// One that is there, outside the folders a user can write (a task manager of another maker), may
// be set on purpose: it is named at the low level and the fixing run only offers its cure line.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon';

{$USE evidence}

// 3 for a program to take out, 2 for one that may be set on purpose, 0 for none.
function Level(AValue : string; AThere : boolean) : integer;
begin
  Result := 0;
  if not AThere then exit;
  if (Trim(AValue) = '') or ProgramEvidence(AValue) then Result := 3 else Result := 2;
end;

function Check : integer;
begin
  Result := Max(Level(RegKeyStrParamRead('HKLM', Key, 'Taskman'), RegKeyParamExists('HKLM', Key, 'Taskman')),
                Level(RegKeyStrParamRead('HKLM', Key, 'System'), Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> ''));
end;

function Fix : integer;
var offered, changed : boolean;
begin
  Result := 1;
  offered := false;
  changed := false;
  if Level(RegKeyStrParamRead('HKLM', Key, 'Taskman'), RegKeyParamExists('HKLM', Key, 'Taskman')) = 2 then begin
    OfferCure('HKEY_LOCAL_MACHINE\' + Key + ', Taskman', 'RegKeyParamDel(''HKLM'', ' + QuotedLiteral(Key) + ', ''Taskman'');');
    offered := true;
  end else if RegKeyParamExists('HKLM', Key, 'Taskman') then begin
    RegKeyParamDel('HKLM', Key, 'Taskman');
    changed := true;
    if RegKeyParamExists('HKLM', Key, 'Taskman') then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', Taskman', 10);
      Result := 0;
    end;
  end;
  if Level(RegKeyStrParamRead('HKLM', Key, 'System'), Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '') = 2 then begin
    OfferCure('HKEY_LOCAL_MACHINE\' + Key + ', System', 'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(Key) + ', ''System'', '''');');
    offered := true;
  end else if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then begin
    RegKeyStrParamWrite('HKLM', Key, 'System', '');
    changed := true;
    if Trim(RegKeyStrParamRead('HKLM', Key, 'System')) <> '' then begin
      AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + Key + ', System', 10);
      Result := 0;
    end;
  end;
  if (Result = 1) and offered and not changed then Result := 2;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
