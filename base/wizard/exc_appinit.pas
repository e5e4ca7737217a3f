// After a deletion: AppInit_DLLs still names a library that is gone, which every program that
// loads the user interface would try to load. The entries of missing files are taken out; the
// others stay. On 64-bit Windows the 32-bit view's list is looked at too.
const
  Key = 'SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows';
  Key32 = 'SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows';

// Splits the list (entries separated by commas or blanks) into the entries whose files exist,
// joined by commas, and the number of those whose files do not.
procedure Split(AList : string; var AKept : string; var AMissing : integer);
var s, part : string; i : integer;
begin
  AKept := '';
  AMissing := 0;
  s := StringReplace(AList, ',', ' ') + ' ';
  while Trim(s) <> '' do begin
    s := TrimLeft(s);
    i := Pos(' ', s);
    part := Copy(s, 1, i - 1);
    Delete(s, 1, i);
    if FileExists(NormalFileName(part)) then begin
      if AKept <> '' then AKept := AKept + ',';
      AKept := AKept + part;
    end else
      AMissing := AMissing + 1;
  end;
end;

function Dangling(AKey : string) : boolean;
var kept : string; missing : integer;
begin
  Split(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs'), kept, missing);
  Result := missing > 0;
end;

procedure Repair(AKey : string);
var kept : string; missing : integer;
begin
  Split(RegKeyStrParamRead('HKLM', AKey, 'AppInit_DLLs'), kept, missing);
  if missing > 0 then RegKeyStrParamWrite('HKLM', AKey, 'AppInit_DLLs', kept);
end;

function Check : integer;
begin
  Result := 0;
  if Dangling(Key) then Result := 2;
end;

function Fix : integer;
begin
  Repair(Key);
  Result := 1;
end;

function Check64 : integer;
begin
  Result := Check;
  if Dangling(Key32) then Result := 2;
end;

function Fix64 : integer;
begin
  Repair(Key);
  Repair(Key32);
  Result := 1;
end;
