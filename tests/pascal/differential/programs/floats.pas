// FloatToStr: 15 significant digits, fixed from 1E-5 up to 1E15.
begin
  WriteLn(FloatToStr(0.000015) + ' ' + FloatToStr(0.00001) + ' ' + FloatToStr(0.000012345));
  WriteLn(FloatToStr(0.000001) + ' ' + FloatToStr(1.5e-6) + ' ' + FloatToStr(-0.000015));
  WriteLn(FloatToStr(0.1 + 0.2) + ' ' + FloatToStr(1 / 3) + ' ' + FloatToStr(2.675));
  WriteLn(FloatToStr(100) + ' ' + FloatToStr(1e14) + ' ' + FloatToStr(1e15) + ' ' + FloatToStr(1e20));
  WriteLn(FloatToStr(123456789012345678.0) + ' ' + FloatToStr(-123.456) + ' ' + FloatToStr(0));
  WriteLn(FloatToStr(StrToFloat('2.5') * 2) + ' ' + FloatToStr(Int(2.7)) + ' ' + FloatToStr(Frac(2.5)));
  WriteLn(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + IntToStr(Trunc(-2.7)));
  WriteLn(FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Abs(-2.5)));
end.
