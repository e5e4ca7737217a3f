// AutoConfigURL names a proxy configuration script that decides, page by page, where the
// browser's traffic goes. Windows sets none. One served by this machine itself is a trojan's,
// sending chosen sites (banks, mail) through its own server while everything else looks normal:
// it is removed when what serves it says so (the program on its port lies in a folder a user can
// write, was found or is gone; with none listening, unless the machine is run by a domain or an
// update server, where it is an endpoint agent's). One on another host is usually the network's own (a company's), and one in a
// file is judged by its folder: those are only reported, but for a file in a folder a user can
// write, one the scan found or one that is gone.
{$USE findings}
{$USE evidence}

var
  Roots, Full : array[0..1] of string;
  Key, V, Place : string;
  I : integer;

// Evidence against the script's address: served by this machine, by what serves it; a file
// (file:///C:/..., file://localhost/C:/..., file:C:/...) by its own evidence.
function Unwanted(S : string) : boolean;
var
  F, Host : string;
  P : integer;
begin
  F := Trim(S);
  if LowerCase(Copy(F, 1, 5)) <> 'file:' then
  begin
    Result := IsLoopbackAddress(F) and LoopbackServedByMalware(F);
    exit;
  end;
  F := StringReplace(Copy(F, 6, Length(F)), '/', '\');
  if Copy(F, 1, 2) = '\\' then
  begin
    F := Copy(F, 3, Length(F));
    if Copy(F, 2, 1) <> ':' then
    begin
      // file://host/path: this machine's own path, or a share of another host.
      P := Pos('\', F);
      if P = 0 then P := Length(F) + 1;
      Host := Copy(F, 1, P - 1);
      if (Host = '') or IsThisMachineHost(Host) then F := Copy(F, P + 1, Length(F)) else F := '\\' + F;
    end;
  end;
  while Copy(F, 1, 1) = '\' do
  begin
    if Copy(F, 1, 2) = '\\' then break;
    F := Copy(F, 2, Length(F));
  end;
  Result := ProgramEvidence('"' + F + '"');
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
    Finding('$YTK2415', Place, '"' + V + '"',
      ' RegKeyParamDel(' + QuotedLiteral(Roots[I]) + ', ' + QuotedLiteral(Key) + ', ''AutoConfigURL'');');
    if AFileName <> 'FIX' then continue;
    if not Unwanted(V) then
      LeftOnPurpose(Place)
    else
    begin
      RegKeyParamDel(Roots[I], Key, 'AutoConfigURL');
      Outcome(not RegKeyParamExists(Roots[I], Key, 'AutoConfigURL'), Place);
    end;
  end;
end.
