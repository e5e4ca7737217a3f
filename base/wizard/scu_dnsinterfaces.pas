// DNS servers typed in on a network interface that takes its address from the network (DHCP)
// win over those the network hands out (the DhcpNameServer value, left alone); DNS changers
// write them on every interface. An interface whose address is set by hand (EnableDHCP 0) has
// its servers set by hand too, on purpose: cleared, the machine would resolve no name, so it is
// left to the report, which names it. Servers of the local network (a DNS filter, the company's
// resolver), the well-known public resolvers people choose (resolvers), and any server on a
// machine run by a domain or an update server, are set up on purpose too: the fixing only offers
// their cure line.
const
  Key = 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces';

{$USE evidence}
{$USE resolvers}

function TypedIn(AKey : string) : boolean;
begin
  Result := (Trim(RegKeyStrParamRead('HKLM', AKey, 'NameServer')) <> '') and
            not (RegKeyParamExists('HKLM', AKey, 'EnableDHCP') and (RegKeyIntParamRead('HKLM', AKey, 'EnableDHCP') = 0));
end;

// The interfaces with servers typed in, each cleared when AFix is set (or, for servers set up on
// purpose, its cure line offered and counted in AOffered); a clearing that does not take is
// logged and counted in AFailed.
function Interfaces(AFix : boolean; var AFailed, AOffered : integer) : integer;
var L : TStringList; i : integer; k : string;
begin
  Result := 0;
  AFailed := 0;
  AOffered := 0;
  L := TStringList.Create;
  try
    if RegKeyEnumKey('HKLM', Key, L) then
      for i := 0 to L.Count - 1 do begin
        k := Key + '\' + L[i];
        if TypedIn(k) then begin
          Result := Result + 1;
          if AFix and (IsManagedMachine or AllChosenOrPrivate(RegKeyStrParamRead('HKLM', k, 'NameServer'))) then begin
            OfferCure('HKEY_LOCAL_MACHINE\' + k + ', NameServer',
              'RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral(k) + ', ''NameServer'', '''');');
            AOffered := AOffered + 1;
          end else if AFix then begin
            RegKeyStrParamWrite('HKLM', k, 'NameServer', '');
            if TypedIn(k) then begin
              AddToLog('$YTK5500: HKEY_LOCAL_MACHINE\' + k + ', NameServer', 10);
              AFailed := AFailed + 1;
            end;
          end;
        end;
      end;
  finally
    L.Free;
  end;
end;

function Check : integer;
var failed, offered : integer;
begin
  Result := 0;
  if Interfaces(false, failed, offered) > 0 then Result := 1;
end;

// 2 when every interface found was only offered, nothing changed.
function Fix : integer;
var failed, offered, found : integer;
begin
  found := Interfaces(true, failed, offered);
  if failed > 0 then Result := 0
  else if (offered > 0) and (offered = found) then Result := 2
  else Result := 1;
end;

function Check64 : integer; begin Result := Check; end;
function Fix64 : integer; begin Result := Fix; end;
