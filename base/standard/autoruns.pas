// Quarantines a copy of every program the Run and RunOnce keys start (machine, user, and the
// 32-bit view) that the known-files check does not vouch for. Nothing is deleted or changed:
// the copies let the technician send them off or restore them after a removal.
procedure Look(ARoot, AKey : string);
var L : TStringList; i : integer; f : string;
begin
  L := TStringList.Create;
  try
    if RegKeyEnumVal(ARoot, AKey, L) then
      for i := 0 to L.Count - 1 do begin
        f := NormalFileName(RegKeyStrParamRead(ARoot, AKey, L[i]));
        if (f <> '') and FileExists(f) and (CheckFile(f) <> 3) then
          QuarantineFile(f, 'autorun ' + ARoot + '\' + AKey + ' ' + L[i]);
      end;
  finally
    L.Free;
  end;
end;

begin
  Look('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion\Run');
  Look('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce');
  Look('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Run');
  Look('HKLM', 'SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce');
  Look('HKCU', 'Software\Microsoft\Windows\CurrentVersion\Run');
  Look('HKCU', 'Software\Microsoft\Windows\CurrentVersion\RunOnce');
end.
