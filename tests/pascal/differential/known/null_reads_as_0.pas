// rule: Null (and Unassigned) read as 0, "" and False; Pascal's variants raise an error for Null.
// ours: 0
// fpc: error
var v: Variant; i: Integer;
begin
  v := Null;
  try
    i := v;
    WriteLn(IntToStr(i));
  except
    WriteLn('error');
  end;
end.
