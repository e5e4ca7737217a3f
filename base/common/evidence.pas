// The rule of every fixing run: a set-up is changed unasked only on evidence that malware left
// it. Evidence is a file the scan found or deleted, a program file that is missing, a file in a
// folder an unprivileged user can write (a profile, Public, temp, ProgramData outside its
// system part), an entry beside the system's own, or a block of a security product or a system
// tool. Anything else (a program that is there under Program Files or the Windows folder, an
// address of the local network, a value of a machine run by a domain or an update server) may
// be set on purpose: it is reported and its cure line offered, nothing more.
{$USE deleted}

// A path with the usual variables of the system and the user put in, and the quotes and the
// blanks around it taken away.
function ExpandedPath(APath : string) : string;
var s, v : string; p, q : integer;
begin
  s := Trim(APath);
  if (Copy(s, 1, 1) = '"') and (Copy(s, Length(s), 1) = '"') and (Length(s) > 1) then s := Copy(s, 2, Length(s) - 2);
  p := Pos('%', s);
  while p > 0 do begin
    q := PosEx('%', s, p + 1);
    if q = 0 then break;
    v := GetEnvironmentVariable(Copy(s, p + 1, q - p - 1));
    if (v = '') and SameText(Copy(s, p + 1, q - p - 1), 'SystemRoot') then
      v := Copy(GetWindowsDirectoryPath, 1, Length(GetWindowsDirectoryPath) - 1);
    if v = '' then break;
    s := Copy(s, 1, p - 1) + v + Copy(s, q + 1, Length(s));
    p := Pos('%', s);
  end;
  Result := s;
end;

// Whether APath lies in AFolder (a folder path, with or without its closing backslash); letter
// case aside.
function IsUnder(APath, AFolder : string) : boolean;
var f : string;
begin
  f := LowerCase(Trim(AFolder));
  Result := false;
  if Length(f) < 3 then exit;
  if Copy(f, Length(f), 1) <> '\' then f := f + '\';
  Result := Pos(f, LowerCase(APath)) = 1;
end;

// A folder where a program running without administrator rights can put a file: every profile
// (with Public), the temp folders (a drive's own \Temp too), and ProgramData but for its system
// part.
function IsUserWritablePath(APath : string) : boolean;
var s, data : string;
begin
  s := ExpandedPath(APath);
  Result := true;
  if (Copy(s, 2, 2) = ':\') and (IsUnder(Copy(s, 3, Length(s)), '\users') or
     IsUnder(Copy(s, 3, Length(s)), '\documents and settings') or IsUnder(Copy(s, 3, Length(s)), '\temp')) then exit;
  if IsUnder(s, GetEnvironmentVariable('USERPROFILE')) or IsUnder(s, GetEnvironmentVariable('PUBLIC')) or
     IsUnder(s, GetEnvironmentVariable('TEMP')) or IsUnder(s, GetEnvironmentVariable('TMP')) or
     IsUnder(s, GetTempDirectoryPath) or IsUnder(s, GetWindowsDirectoryPath + 'Temp') then exit;
  data := GetEnvironmentVariable('ProgramData');
  if data = '' then data := 'C:\ProgramData';
  if IsUnder(s, data) and not IsUnder(s, data + '\Microsoft') then exit;
  Result := false;
end;

// The program file a command starts, as written: the quoted first part, or the line up to the
// first blank after ".exe" or another program extension, or up to the first blank.
function CommandFile(ACommand : string) : string;
var s, l : string; p, i : integer;
begin
  s := Trim(ACommand);
  if Copy(s, 1, 1) = '@' then s := Trim(Copy(s, 2, Length(s)));
  if Copy(s, 1, 1) = '"' then begin
    p := PosEx('"', s, 2);
    if p = 0 then p := Length(s) + 1;
    Result := Copy(s, 2, p - 2);
    exit;
  end;
  l := LowerCase(s) + ' ';
  Result := '';
  for i := 1 to Length(l) - 4 do
    if (Result = '') and ((Copy(l, i, 5) = '.exe ') or (Copy(l, i, 5) = '.com ') or (Copy(l, i, 5) = '.bat ') or
       (Copy(l, i, 5) = '.cmd ') or (Copy(l, i, 5) = '.dll ') or (Copy(l, i, 5) = '.scr ') or
       (Copy(l, i, 5) = '.exe,') or (Copy(l, i, 5) = '.dll,')) then
      Result := Copy(s, 1, i + 3);
  if Result = '' then begin
    p := Pos(' ', s);
    if p = 0 then Result := s else Result := Copy(s, 1, p - 1);
  end;
end;

// The file name alone of a command's program, lower case.
function CommandFileName(ACommand : string) : string;
var s : string; p : integer;
begin
  s := LowerCase(CommandFile(ACommand));
  p := Pos('\', s);
  while p > 0 do begin
    s := Copy(s, p + 1, Length(s));
    p := Pos('\', s);
  end;
  Result := s;
end;

// True only when the command plainly starts a program file that is not there: its program is a
// full path on a drive that is there, and no file of that path exists. A program found by name
// on the search path is not judged.
function ProgramMissing(ACommand : string) : boolean;
var f : string;
begin
  f := ExpandedPath(CommandFile(ACommand));
  Result := false;
  if (Length(f) < 4) or (Copy(f, 2, 2) <> ':\') or (Pos('%', f) > 0) then exit;
  if FileExists(f) then exit;
  Result := DirectoryExists(Copy(f, 1, 3));
end;

// Evidence that the program a command starts was left by malware: the scan found or deleted it,
// it lies in a folder a user can write, or it is missing. Judged in that order, so that the
// file system is asked last.
function ProgramEvidence(ACommand : string) : boolean;
begin
  Result := NamesDeleted(ACommand) or IsUserWritablePath(CommandFile(ACommand)) or ProgramMissing(ACommand);
end;

// A program set up on purpose, as far as anything shows: no evidence against it.
function IsDeliberateProgram(ACommand : string) : boolean;
begin
  Result := not ProgramEvidence(ACommand);
end;

// The file name of a security product or a system tool that malware keeps from starting. A
// block of one (a debugger in front of it, a list that forbids it) is undone whatever it names.
function IsProtectedTool(AName : string) : boolean;
var n : string;
begin
  n := '|' + LowerCase(Trim(AName)) + '|';
  Result := Pos(n, '|taskmgr.exe|regedit.exe|regedt32.exe|cmd.exe|powershell.exe|pwsh.exe|mmc.exe|msconfig.exe|' +
    'explorer.exe|rstrui.exe|sfc.exe|control.exe|perfmon.exe|resmon.exe|services.exe|eventvwr.exe|' +
    'procexp.exe|procexp64.exe|autoruns.exe|autoruns64.exe|tcpview.exe|procmon.exe|ytk.exe|' +
    'msmpeng.exe|mpcmdrun.exe|msascui.exe|msseces.exe|securityhealthservice.exe|securityhealthsystray.exe|' +
    'mrt.exe|avp.exe|avpui.exe|kav.exe|kis.exe|ekrn.exe|egui.exe|avgui.exe|avgsvc.exe|avastui.exe|avastsvc.exe|' +
    'mbam.exe|mbamservice.exe|mbamtray.exe|bdagent.exe|vsserv.exe|mcshield.exe|ccsvchst.exe|nortonsecurity.exe|' +
    'savservice.exe|hitmanpro.exe|adwcleaner.exe|cureit.exe|spideragent.exe|dwengine.exe|zam.exe|tdsskiller.exe|') > 0;
end;

// The host of an address: "http://user@host:port/path", "host:port", "[::1]:port" or "host".
function AddressHost(AAddress : string) : string;
var s : string; p : integer;
begin
  s := LowerCase(Trim(AAddress));
  p := Pos('://', s);
  if p > 0 then s := Copy(s, p + 3, Length(s));
  p := Pos('/', s);
  if p > 0 then s := Copy(s, 1, p - 1);
  p := Pos('@', s);
  if p > 0 then s := Copy(s, p + 1, Length(s));
  if Copy(s, 1, 1) = '[' then begin
    p := Pos(']', s);
    if p > 0 then s := Copy(s, 2, p - 2);
  end else if Pos(':', s) = LastDelimiter(':', s) then begin
    p := Pos(':', s);
    if p > 0 then s := Copy(s, 1, p - 1);
  end;
  Result := s;
end;

// The number of the dotted part N (from 1) of an IPv4 address; -1 when there is none.
function Octet(AHost : string; N : integer) : integer;
var s : string; p, i : integer;
begin
  s := AHost + '.';
  for i := 1 to N - 1 do begin
    p := Pos('.', s);
    if p = 0 then begin Result := -1; exit; end;
    s := Copy(s, p + 1, Length(s));
  end;
  p := Pos('.', s);
  if p < 2 then Result := -1 else Result := StrToIntDef(Copy(s, 1, p - 1), -1);
end;

function IsLoopbackAddress(AAddress : string) : boolean;
var h : string;
begin
  h := AddressHost(AAddress);
  Result := (h = 'localhost') or (h = '::1') or (Octet(h, 1) = 127);
end;

// An address of the local network or the company's: the private and link-local ranges of IPv4
// and IPv6, a name of one label, or a name of the intranet's own domains.
function IsPrivateAddress(AAddress : string) : boolean;
var h : string; a, b : integer;
begin
  h := AddressHost(AAddress);
  a := Octet(h, 1);
  b := Octet(h, 2);
  Result := (a = 10) or ((a = 172) and (b >= 16) and (b <= 31)) or ((a = 192) and (b = 168)) or
            ((a = 169) and (b = 254)) or (Copy(h, 1, 2) = 'fd') or (Copy(h, 1, 2) = 'fc') or
            (Copy(h, 1, 4) = 'fe80');
  if Result or (h = '') or (a >= 0) or (Pos(':', h) > 0) then exit;
  Result := (Pos('.', h) = 0) or (Pos('.local|', h + '|') > 0) or (Pos('.lan|', h + '|') > 0) or
            (Pos('.corp|', h + '|') > 0) or (Pos('.intranet|', h + '|') > 0) or (Pos('.internal|', h + '|') > 0) or
            (Pos('.home.arpa|', h + '|') > 0) or (Pos('.corp.', h) > 0) or (Pos('.intranet.', h) > 0);
end;

// Whether every address of a list (blanks or commas between them) is of the local network.
function AllPrivateAddresses(V : string) : boolean;
var
  Rest, Item : string;
  P : integer;
begin
  Result := true;
  Rest := Trim(StringReplace(V, ',', ' ')) + ' ';
  while Trim(Rest) <> '' do
  begin
    Rest := TrimLeft(Rest);
    P := Pos(' ', Rest);
    Item := Copy(Rest, 1, P - 1);
    Delete(Rest, 1, P);
    if not IsPrivateAddress(Item) then Result := false;
  end;
end;

// A machine run by a company: a member of a domain, or one whose updates come from the
// company's own update server.
function IsManagedMachine : boolean;
begin
  Result := (Trim(RegKeyStrParamRead('HKLM', 'SYSTEM\CurrentControlSet\Services\Tcpip\Parameters', 'Domain')) <> '') or
            (Trim(RegKeyStrParamRead('HKLM', 'SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate', 'WUServer')) <> '');
end;

// An anti-virus program other than the system's own registered with the Windows security
// center: with one, the system's own protection is off by design.
function ThirdPartyAntivirus : boolean;
var L : TStringList; i : integer; n : string;
begin
  Result := false;
  L := TStringList.Create;
  try
    if not RegKeyEnumKey('HKLM', 'SOFTWARE\Microsoft\Security Center\Provider\Av', L) then exit;
    for i := 0 to L.Count - 1 do begin
      n := LowerCase(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Security Center\Provider\Av\' + L[i], 'DISPLAYNAME'));
      if (Trim(n) <> '') and (Pos('windows defender', n) = 0) and (Pos('microsoft defender', n) = 0) then Result := true;
    end;
  finally
    L.Free;
  end;
end;

// A set-up a wizard's fixing run leaves, as it may be made on purpose: named in the log, and its
// cure line offered for the report's script. The Fix that calls it answers 2.
procedure OfferCure(APlace, ACure : string);
begin
  AddToLog(' >>> $YTK7500: ' + APlace, 1);
  AddSyscheckMenu('$YTK7500: ' + APlace, ACure, 0);
end;
