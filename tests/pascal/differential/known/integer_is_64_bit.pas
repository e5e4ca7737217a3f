// rule: Integer is 64-bit in scripts (database values such as $FFFFFFFF stay positive); Free Pascal's Delphi mode has a 32-bit Integer.
// ours: 2147483648
// ours: FFFFFFFFFFFFFFFF
// fpc: -2147483648
// fpc: FFFFFFFF
var i: Integer;
begin
  i := 2147483647;
  i := i + 1;
  WriteLn(IntToStr(i));
  WriteLn(IntToHex(-1, 1));
end.
