// AutoConfigURL names a proxy configuration script that decides, page by page, where the
// browser's traffic goes. Windows sets none. One served by this machine itself is a trojan's,
// sending chosen sites (banks, mail) through its own server while everything else looks normal:
// it is removed. One on another host is usually the network's own (a company's): it is only
// reported.
var
  Roots, Full : array[0..1] of string;
  Key, V, Place : string;
  I : integer;

// Whether the host of the address is this machine.
function NamesLoopback(S : string) : boolean;
var
  Item, H : string;
  P : integer;
begin
  Item := LowerCase(Trim(S));
  P := Pos('://', Item);
  if P > 0 then Item := Copy(Item, P + 3, Length(Item));
  P := Pos('@', Item);
  if (P > 0) and ((Pos('/', Item) = 0) or (P < Pos('/', Item))) then Item := Copy(Item, P + 1, Length(Item));
  H := Item;
  P := Pos('/', H);
  if P > 0 then H := Copy(H, 1, P - 1);
  Result := Copy(H, 1, 5) = '[::1]';
  P := Pos(':', H);
  if P > 0 then H := Copy(H, 1, P - 1);
  if (H = 'localhost') or (Copy(H, 1, 4) = '127.') then Result := true;
end;

begin
  Key := 'Software\Microsoft\Windows\CurrentVersion\Internet Settings';
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  for I := 0 to 1 do
  begin
    V := RegKeyStrParamRead(Roots[I], Key, 'AutoConfigURL');
    if Trim(V) = '' then continue;
    Place := Full[I] + '\' + Key + ', AutoConfigURL';
    AddToLog('$YTK2415: ' + Place + ' = "' + V + '"', 2);
    AddSyscheckMenu('$YTK2415: ' + Place,
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ''AutoConfigURL'');', 0);
    if AFileName <> 'FIX' then continue;
    if not NamesLoopback(V) then
      AddToLog(' >>> $YTK5508: ' + Place, 1)
    else
    begin
      RegKeyParamDel(Roots[I], Key, 'AutoConfigURL');
      if not RegKeyParamExists(Roots[I], Key, 'AutoConfigURL') then
        AddToLog(' >>> $YTK2690: ' + Place, 2)
      else
        AddToLog(' >>> $YTK5500: ' + Place, 10);
    end;
  end;
end.
