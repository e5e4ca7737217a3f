function F(n: integer): integer; begin if n < 2 then Result := 1 else Result := n * F(n - 1); end;
var L: TStringList; r: string;
begin
 L := TStringList.Create;
 try
  L.CommaText := 'a,"b c",d';
  L.Sorted := True;
  if Ping('h', 1, r) and (GetBufferDWord(1) = $FFFFFFFF) then OutRes := L.Text;
  case F(5) of 1..10: OutRes := 'x'; else OutRes := L.Values['a'] + Format('%d', [F(3)]); end;
 except on E: Exception do OutRes := E.Message; end;
 L.Free;
end.