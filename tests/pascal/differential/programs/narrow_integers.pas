// Narrow integer types wrap when a value is stored.
var
  b: Byte;
  w: Word;
  c: Cardinal;
  lw: LongWord;
  si: ShortInt;
  sm: SmallInt;
  k: Integer;

function Low8(x: Integer): Byte;
begin
  Result := x;
end;

procedure ShowWord(x: Word);
begin
  WriteLn('word parameter ' + IntToStr(x));
end;

begin
  b := 255; b := b + 1;
  w := 65535; w := w + 1;
  c := 0; c := c - 1;
  lw := 1; lw := lw - 3;
  si := 127; si := si + 1;
  sm := 32767; sm := sm + 1;
  WriteLn(IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(c) + ' ' + IntToStr(lw) + ' ' + IntToStr(si) + ' ' + IntToStr(sm));
  b := 250;
  for k := 1 to 10 do Inc(b);
  WriteLn('Inc past 255: ' + IntToStr(b));
  si := -128; Dec(si);
  WriteLn('Dec past -128: ' + IntToStr(si));
  WriteLn('result ' + IntToStr(Low8(511)));
  ShowWord(65537);
  k := 300;
  b := k;
  WriteLn('Byte of 300: ' + IntToStr(b) + ', Byte(300) = ' + IntToStr(Byte(300)) + ', Word(-1) = ' + IntToStr(Word(-1)));
end.
