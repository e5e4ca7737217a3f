// string[N] keeps at most N characters.
type
  TName = string[2];
var
  s: string[3];
  t: string[5];

procedure Show(x: TName);
begin
  WriteLn('parameter ' + x);
end;

begin
  s := 'abcdef';
  WriteLn(s + ' ' + IntToStr(Length(s)));
  t := 'ab';
  t := t + 'cdefgh';
  WriteLn(t);
  Show('xyz');
  s := 'q';
  WriteLn(s + IntToStr(Length(s)));
end.
