type TA = array[1..3] of string; const C = [1, 2];
var a: TA; v: Variant;
begin
 with TStringList.Create do try Add('x'); a[1] := Strings[0]; finally Free; end;
 v := Null; if (3 in C) or VarIsNull(v) then raise Exception.Create('e' + #13#10);
end.