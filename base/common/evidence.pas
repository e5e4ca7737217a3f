// The rule of every fixing run: a set-up is changed unasked only on evidence that malware left
// it. Evidence is a file the scan found or deleted, a program file that is missing, a file in a
// folder an unprivileged user can write (a profile, Public, temp, ProgramData outside its
// system part), an entry beside the system's own, or a block of a security product or a system
// tool. Anything else (a program that is there under Program Files or the Windows folder, an
// address of the local network, a value of a machine run by a domain or an update server) may
// be set on purpose: it is reported and its cure line offered, nothing more.
{$USE deleted}

// A path with the variables put in as Windows puts them in, in the one spelling the judges
// compare (backslashes, no \\?\ or \??\ prefix, no doubled separators, no . or .., long names),
// the quotes and the blanks around it taken away.
function ExpandedPath(APath : string) : string;
begin
  Result := CanonicalFileName(APath);
end;

// Whether APath lies in AFolder (a folder path, with or without its closing backslash), both in
// the judges' spelling; letter case aside.
function IsUnder(APath, AFolder : string) : boolean;
var f : string;
begin
  f := LowerCase(ExpandedPath(AFolder));
  Result := false;
  if Length(f) < 3 then exit;
  if Copy(f, Length(f), 1) <> '\' then f := f + '\';
  Result := Pos(f, LowerCase(ExpandedPath(APath)) + '\') = 1;
end;

// A folder where a program running without administrator rights can put a file, as the machine
// records it: every profile (with Public), the system's temporary folder, ProgramData but for its
// system part, and any folder whose access list or owner lets others than the administrators
// write (a folder a user made at a drive's root, C:\Windows\Tasks). Never from the variables of
// the program's own process, which the user sets.
function IsUserWritablePath(APath : string) : boolean;
begin
  Result := IsUserWritableFolder(APath);
end;

// The program file a command starts, as Windows finds it (an unquoted path with blanks read as
// CreateProcess reads it, a bare name on the system's folders and the search path), in the
// judges' spelling.
function CommandFile(ACommand : string) : string;
var s : string; p : integer;
begin
  s := CommandRunFiles(ACommand);
  p := Pos(#13#10, s);
  if p > 0 then s := Copy(s, 1, p - 1);
  Result := s;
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

// True only when a file is plainly not there: a full path on a drive that is there, and no
// file of that path exists. A name found on the search path is not judged.
function FileMissing(AFile : string) : boolean;
var f : string;
begin
  f := AFile;
  Result := false;
  if (Length(f) < 4) or (Copy(f, 2, 2) <> ':\') or (Pos('%', f) > 0) then exit;
  if FileExists(f) then exit;
  Result := DirectoryExists(Copy(f, 1, 3));
end;

// True only when the command plainly starts a program file that is not there.
function ProgramMissing(ACommand : string) : boolean;
begin
  Result := FileMissing(CommandFile(ACommand));
end;

// Evidence that a command was left by malware: a file it would run (the program Windows starts,
// every command of its chain, the files a system host program is given) was found or deleted
// by the scan, lies in a folder a user can write, or is missing. Judged in that order, so that
// the file system is asked last.
function ProgramEvidence(ACommand : string) : boolean;
var L : TStringList; i : integer; f : string;
begin
  Result := NamesDeleted(ACommand);
  if Result then exit;
  L := TStringList.Create;
  try
    L.Text := CommandRunFiles(ACommand);
    for i := 0 to L.Count - 1 do begin
      f := Trim(L[i]);
      if (f <> '') and not Result then
        Result := NamesDeleted(f) or IsUserWritableFolder(f) or FileMissing(f);
    end;
  finally
    L.Free;
  end;
end;

// Whether a file the command would run (any command of its chain, any file a host program is
// given) lies in a folder a user can write or was found by the scan; what is missing is not asked.
function RunsUserFile(ACommand : string) : boolean;
var L : TStringList; i : integer; f : string;
begin
  Result := false;
  L := TStringList.Create;
  try
    L.Text := CommandRunFiles(ACommand);
    for i := 0 to L.Count - 1 do begin
      f := Trim(L[i]);
      if (f <> '') and not Result then Result := NamesDeleted(f) or IsUserWritableFolder(f);
    end;
  finally
    L.Free;
  end;
end;

// A program set up on purpose, as far as anything shows: no evidence against it.
function IsDeliberateProgram(ACommand : string) : boolean;
begin
  Result := not ProgramEvidence(ACommand);
end;

{$USE securitytools}

// A security product, a cleaning tool or a system tool that malware keeps from starting: one of
// the tools' list, a product registered with the security center, or a program whose signer or
// version resource names a security product or a cleaning tool. A block of one (a debugger in
// front of it, a list that forbids it) is undone whatever it names.
function IsProtectedTool(AName : string) : boolean;
begin
  Result := IsRescueToolName(AName) or IsSecurityProgram(AName);
end;

// A debugger value that sends the program to a program of Windows itself (svchost.exe, systray.exe,
// notepad.exe: any that is there in the Windows folder, where no user can write): no debugger but
// a block, whatever program it stands before. Windows' own debuggers say so in their description.
// A name Windows does not find is judged by the names of its host and service programs.
function SendsToSystemProgram(ADebugger : string) : boolean;
var f, win : string;
begin
  f := CommandFile(ADebugger);
  win := GetWindowsDirectoryPath;
  Result := false;
  if Trim(f) = '' then exit;
  if Pos('\', f) = 0 then begin
    Result := Pos('|' + LowerCase(f) + '|', '|svchost.exe|rundll32.exe|dllhost.exe|conhost.exe|csrss.exe|lsass.exe|' +
      'smss.exe|winlogon.exe|services.exe|wininit.exe|explorer.exe|taskhost.exe|taskhostw.exe|sihost.exe|spoolsv.exe|' +
      'lsm.exe|wermgr.exe|werfault.exe|systray.exe|ctfmon.exe|dwm.exe|fontdrvhost.exe|audiodg.exe|searchindexer.exe|' +
      'runtimebroker.exe|backgroundtaskhost.exe|wuauclt.exe|userinit.exe|logonui.exe|notepad.exe|') > 0;
    exit;
  end;
  if (win = '') or not IsUnder(f, win) or IsUserWritableFolder(f) or not FileExists(f) then exit;
  Result := Pos('debugger', LowerCase(GetFileVersion(f, 2))) = 0;
end;

// The host of an address as browsers read it: "http://user@host:port/path", "host:port",
// "[::1]:port" or "host"; a "\" or "@" ends the part before it as a browser ends it.
function AddressHost(AAddress : string) : string;
begin
  Result := UrlHost(AAddress);
end;

// This machine itself: the loopback in any spelling, or one of the machine's own names.
function IsLoopbackAddress(AAddress : string) : boolean;
begin
  Result := IsThisMachineHost(AddressHost(AAddress));
end;

// An address of the local network or the company's: the private and link-local ranges by
// value, a name of one label, or a name under the machine's own or a private DNS suffix.
function IsPrivateAddress(AAddress : string) : boolean;
begin
  Result := IsIntranetHost(AddressHost(AAddress));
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

// The program that serves an address of this machine: the one listening on its port, when the
// address names one; empty when none is known.
function LoopbackServer(AAddress : string) : string;
var s : string; p, port : integer;
begin
  Result := '';
  s := Trim(AAddress);
  p := Pos('://', s);
  if p > 0 then s := Copy(s, p + 3, Length(s));
  p := Pos('=', s);
  if (p > 0) and (Pos('/', s) > p) or (p > 0) and (Pos('/', s) = 0) then s := Copy(s, p + 1, Length(s));
  p := Pos('/', s);
  if p > 0 then s := Copy(s, 1, p - 1);
  p := LastDelimiter(':]', s);
  port := 0;
  if (p > 0) and (Copy(s, p, 1) = ':') then port := StrToIntDef(Copy(s, p + 1, Length(s)), 0)
  else if LowerCase(Copy(Trim(AAddress), 1, 6)) = 'https:' then port := 443
  else if LowerCase(Copy(Trim(AAddress), 1, 5)) = 'http:' then port := 80;
  if (port > 0) and (port < 65536) then Result := LocalPortOwner(port);
end;

// A proxy or a configuration script served by this machine is judged by what serves it: a
// program in a folder a user can write, one the scan found or one that is gone makes it a
// hijack on any machine; with no program known to serve it, it is one on a machine no company
// runs. An installed program (outside the users' folders) serves it on purpose and it is left.
function LoopbackServedByMalware(AAddress : string) : boolean;
var f : string;
begin
  f := LoopbackServer(AAddress);
  if f = '' then
    Result := not IsManagedMachine
  else
    Result := ProgramEvidence('"' + f + '"');
end;

// A set-up a wizard's fixing run leaves, as it may be made on purpose: named in the log, and its
// cure line offered for the report's script. The Fix that calls it answers 2.
procedure OfferCure(APlace, ACure : string);
begin
  AddToLog(' >>> $YTK7500: ' + APlace, 1);
  AddSyscheckMenu('$YTK7500: ' + APlace, ACure, 0);
end;
