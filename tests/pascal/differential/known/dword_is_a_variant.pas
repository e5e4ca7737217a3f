// rule: DWord is the variant type (the library's dword parameters take any value), so it does not wrap.
// ours: -1
// fpc: 4294967295
var d: DWord;
begin
  d := 0;
  d := d - 1;
  WriteLn(IntToStr(d));
end.
