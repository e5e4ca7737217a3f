// Format: widths and precisions from arguments, decimal rounding, %e, %g, %n, indexes.
begin
  WriteLn(Format('[%*d] [%-*s] [%.*f]', [6, 12, 6, 'ab', 2, 3.14159]));
  WriteLn(Format('%.0f %.2f %.2f %.1f', [2.5, 0.125, 2.675, 1.25]));
  WriteLn(Format('%.0f %.1f %.0f', [-2.5, -0.05, -0.4]));
  WriteLn(Format('%.3e|%.1e|%.2e', [1234.5, -0.000123, 9.999]));
  WriteLn(Format('%g|%g|%.3g|%g|%g', [0.00001, 0.000001, 1234.5, 2.5, 100.0]));
  WriteLn(Format('%n|%.0n|%n|%n', [1234567.891, 1234567.891, -1234.5, 12.0]));
  WriteLn(Format('%5.1f|%-8.3f|%10.2n|', [3.14159, 2.0, 1234.5]));
  WriteLn(Format('%d-%d %s%s', [5, 5, 'x', 'x']));
  WriteLn(Format('%s=%d, %5.2f|%-3s|%x|%.3d|%%', ['a', 42, 3.14159, 'b', 255, 7]));
  WriteLn(Format('%1:s %0:s %s', ['a', 'b']));
  WriteLn(Format('%u|%5s|%-5d|%.2s', [42, 'ab', -3, 'abcdef']));
end.
