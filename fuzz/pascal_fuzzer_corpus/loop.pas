var i: integer; s: string;
begin
  for i := 1 to 10 do s := s + IntToStr(i);
  OutRes := Copy(s, 2, 3);
end.