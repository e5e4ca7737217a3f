// Integer texts: leading blanks allowed, trailing ones not; hexadecimal; defaults.
begin
  WriteLn(IntToStr(StrToIntDef(' 42', -1)) + ' ' + IntToStr(StrToIntDef('42 ', -1)) + ' ' + IntToStr(StrToIntDef('zz', -5)));
  WriteLn(IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToInt('-17')) + ' ' + IntToStr(StrToInt(' 10')));
  try
    StrToInt('42 ');
    WriteLn('accepted');
  except
    on E: EConvertError do WriteLn('trailing blank refused');
  end;
  WriteLn(IntToHex(255, 4) + ' ' + IntToHex(4096, 1) + ' ' + IntToStr(Ord('a')) + Chr(66));
  WriteLn(BoolToStr(True) + BoolToStr(False) + ' ' + BoolToStr(True, True));
  WriteLn(IntToStr(-7 div 2) + ',' + IntToStr(-7 mod 2) + ' ' + IntToStr(1 shl 10) + ' ' + IntToStr($F0 shr 4));
  WriteLn(IntToStr(5 and 3) + IntToStr(5 or 3) + IntToStr(5 xor 3));
end.
