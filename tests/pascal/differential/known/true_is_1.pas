// rule: True converts to the integer 1 where a value of another kind is read as a number; Pascal's variants give -1.
// ours: 1
// fpc: -1
var v: Variant; i: Integer;
begin
  v := True;
  i := v;
  WriteLn(IntToStr(i));
end.
