// TStringList: CommaText, sorting, Exchange, names and values.
var
  L: TStringList;
begin
  L := TStringList.Create;
  try
    L.Add('a'); L.Add(''); L.Add('b');
    WriteLn(L.CommaText);
    L.Clear; L.Add('');
    WriteLn(L.CommaText);
    L.Clear; L.Add(''); L.Add('');
    WriteLn(L.CommaText);
    L.Clear; L.Add('one two'); L.Add('x"y'); L.Add('z');
    WriteLn(L.CommaText);
    L.CommaText := 'a,"b c",d';
    WriteLn(IntToStr(L.Count) + ' ' + L[1]);
    L.Clear; L.Add('b'); L.Add('a'); L.Sorted := True;
    L.Exchange(0, 1);
    WriteLn(L.CommaText);
    L.Sorted := False;
    L.Clear; L.Add('b'); L.Add('C'); L.Add('a'); L.Sorted := True; L.Add('B2');
    WriteLn(L.CommaText + ' ' + IntToStr(L.IndexOf('c')));
    L.Sorted := False;
    L.Clear;
    L.Values['k'] := '1'; L.Values['m'] := '2'; L.Values['k'] := '3';
    WriteLn(L.CommaText + ' ' + L.Values['m'] + ' ' + L.Names[0] + ' ' + IntToStr(L.IndexOfName('m')));
    L.Delete(0);
    L.Insert(0, 'first');
    WriteLn(L[0] + ' ' + IntToStr(L.Count));
  finally
    L.Free;
  end;
end.
