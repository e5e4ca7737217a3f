// rule: date texts use the product's fixed format dd.mm.yyyy, not the machine's locale.
// ours: 23.02.2014
// fpc: 23-2-14
begin
  WriteLn(DateToStr(EncodeDate(2014, 2, 23)));
end.
