// Characters are ordinals: for loops, Succ, Pred, Inc, Dec, Ord and Chr.
var
  c: Char;
  s: string;
  i: Integer;
begin
  s := '';
  for c := 'a' to 'e' do s := s + c;
  WriteLn(s);
  s := '';
  for c := 'Z' downto 'W' do s := s + c;
  WriteLn(s);
  WriteLn(Succ('a') + Pred('c') + Chr(Ord('A') + 2));
  c := 'm';
  Inc(c);
  WriteLn(c);
  Inc(c, 3);
  Dec(c);
  WriteLn(c + IntToStr(Ord(c)));
  s := 'hello';
  for i := 1 to Length(s) do
    if s[i] in ['a'..'m'] then s[i] := UpCase(s[i]);
  WriteLn(s);
  case s[2] of
    'E': WriteLn('case on a character');
  else
    WriteLn('no');
  end;
end.
