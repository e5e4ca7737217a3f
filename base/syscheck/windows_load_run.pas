// The Load and Run values of Windows NT\CurrentVersion\Windows (once win.ini's load= and run=)
// start their programs at every logon. Windows writes none or leaves them empty, and no installer
// of this century uses them: a program there is named and offered. The fixing run deletes the
// value when a program it starts (each of a list, commas or blanks between them) lies in a folder
// a user can write, was found by the scan or is gone, and leaves one of installed software. Read
// for the machine, the user and every other user whose hive is loaded.
const
  Key = 'Software\Microsoft\Windows NT\CurrentVersion\Windows';

{$USE places}

var
  Roots, Full, Prefix : TStringList;
  R, V : integer;
  Name, Text, Rest, Item, Place : string;
  P, Verdict, One : integer;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    for R := 0 to Roots.Count - 1 do
      for V := 0 to 1 do
      begin
        if V = 0 then Name := 'Load' else Name := 'Run';
        Text := RegKeyStrParamRead(Roots[R], Prefix[R] + Key, Name);
        if Trim(Text) = '' then continue;
        // Each program of the list; one whole path with blanks is one program too.
        Verdict := RegisteredVerdict(Text);
        Rest := StringReplace(Text, ',', ' ') + ' ';
        if Pos('"', Text) = 0 then
          while Trim(Rest) <> '' do begin
            Rest := TrimLeft(Rest);
            P := Pos(' ', Rest);
            Item := Copy(Rest, 1, P - 1);
            Delete(Rest, 1, P);
            One := RegisteredVerdict(Item);
            if One = PlaceUndone then Verdict := PlaceUndone
            else if (One = PlaceKept) and (Verdict = PlaceNothing) then Verdict := PlaceKept;
          end;
        // A value Windows does not write: named whatever it starts.
        if Verdict = PlaceNothing then Verdict := PlaceKept;
        Place := Full[R] + '\' + Prefix[R] + Key + ', ' + Name;
        JudgeEntry('$YTK8706', Roots[R], Prefix[R] + Key, Name, Place, '"' + Text + '"', Verdict);
      end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
  end;
end.
