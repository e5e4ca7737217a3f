// Exceptions: classes, handlers in order, raise; with the handler's changes, finally.
var
  log: string;

procedure Step(const what: string);
begin
  log := log + what;
end;

function Risky(n: Integer): Integer;
begin
  try
    if n = 0 then raise EConvertError.Create('zero');
    Result := 100 div n;
  finally
    Step('f');
  end;
end;

begin
  try
    try
      StrToInt('bad');
    except
      on E: Exception do
      begin
        E.Message := 'wrapped';
        raise;
      end;
    end;
  except
    on E: Exception do WriteLn(E.ClassName + ': ' + E.Message);
  end;
  try
    Risky(0);
  except
    on E: EDivByZero do WriteLn('wrong handler');
    on E: EConvertError do WriteLn('converted: ' + E.Message);
  end;
  WriteLn(IntToStr(Risky(4)) + ' ' + log);
  try
    try
      raise Exception.Create('inner');
    finally
      Step('g');
    end;
  except
    on E: Exception do WriteLn('outer caught ' + E.Message + ' after ' + log);
  end;
  try
    WriteLn(IntToStr(StrToInt('12') + StrToInt('x')));
  except
    on E: EConvertError do WriteLn('EConvertError');
  end;
end.
