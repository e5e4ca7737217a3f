// Free of nil, try ... finally Free, is and as.
var
  L: TStringList;
  O: TObject;
begin
  L := nil;
  L.Free;
  WriteLn('Free of nil did nothing');
  try
    try
      StrToInt('x');
      L := TStringList.Create;
    finally
      L.Free;
    end;
  except
    on E: EConvertError do WriteLn('the finally part freed nil');
  end;
  L := TStringList.Create;
  try
    O := L;
    if O is TStrings then WriteLn('a TStringList is a TStrings');
    TStringList(O).Add('x');
    WriteLn('Count ' + IntToStr(L.Count) + ' ' + L.ClassName);
  finally
    L.Free;
  end;
end.
