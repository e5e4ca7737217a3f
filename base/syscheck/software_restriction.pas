// The software restriction policies (Safer\CodeIdentifiers: path and hash rules at the level
// Disallowed, the machine's and the user's) and AppLocker's deny rules (SrpV2: Exe, Script, Msi,
// Dll) keep Windows from starting what they name. Windows sets none. Malware writes rules against
// anti-malware and cleaning tools and the system's own tools, so that nothing can clean the
// machine: a rule that names a security product, a cleaning tool or a program of Windows (the
// tools' list, the security center, the program's signer or version resource), or that takes in
// a drive, the Windows folder or a program folder as a whole, goes on every machine. A rule
// against a command shell or a script host is a company's hardening on a machine run by a domain
// or an update server: named and offered, and left; on a home machine it goes. Any other rule (a
// game a parent forbids, a company's list) may be set on purpose: named and offered, and left.
const
  Safer = 'Software\Policies\Microsoft\Windows\Safer\CodeIdentifiers\0\';
  AppLocker = 'SOFTWARE\Policies\Microsoft\Windows\SrpV2\';

{$USE places}
{$USE blocks}

var
  Roots, Full, Prefix, Names, Kinds : TStringList;
  R, K, I : integer;
  Base, Sub, V, Xml, Name : string;

// A rule that takes in a whole drive, the Windows folder or a program folder.
function IsWholeFolder(APath : string) : boolean;
var p, w : string;
begin
  p := ExpandedPath(StringReplace(StringReplace(APath, '%OSDRIVE%', Copy(GetWindowsDirectoryPath, 1, 2)),
    '%WINDIR%', Copy(GetWindowsDirectoryPath, 1, Length(GetWindowsDirectoryPath) - 1)));
  while (p <> '') and ((Copy(p, Length(p), 1) = '*') or (Copy(p, Length(p), 1) = '\')) do p := Copy(p, 1, Length(p) - 1);
  w := ExpandedPath(GetWindowsDirectoryPath);
  Result := (Length(p) <= 2) or SameText(p, w) or SameText(p, w + '\system32') or SameText(p, w + 'system32') or
    SameText(p, ExpandedPath(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion', 'ProgramFilesDir'))) or
    SameText(p, ExpandedPath(RegKeyStrParamRead('HKLM', 'SOFTWARE\Microsoft\Windows\CurrentVersion', 'ProgramFilesDir (x86)')));
end;

// The verdict on a rule against ARule (a path, a file name, a product's description).
function RuleVerdict(ARule : string) : integer;
begin
  if IsShellHostName(ARule) then begin
    if ShellBlockStays(ARule, '') then Result := PlaceKept else Result := PlaceUndone;
  end else if IsProtectedTool(ARule) or IsWholeFolder(ARule) then Result := PlaceUndone
  else if (Pos('\', ARule) > 0) and IsWindowsOrSecurityProgram(ARule) then Result := PlaceUndone
  else Result := PlaceKept;
end;

// The text of attribute AName of the first element AElement of AXml.
function XmlAttr(AXml, AElement, AName : string) : string;
var s : string; p : integer;
begin
  Result := '';
  p := Pos('<' + LowerCase(AElement), LowerCase(AXml));
  if p = 0 then exit;
  s := Copy(AXml, p, MaxInt);
  p := Pos('>', s);
  if p > 0 then s := Copy(s, 1, p);
  p := Pos(' ' + LowerCase(AName) + '="', LowerCase(s));
  if p = 0 then exit;
  s := Copy(s, p + Length(AName) + 3, MaxInt);
  p := Pos('"', s);
  if p > 0 then Result := Copy(s, 1, p - 1);
end;

begin
  Roots := TStringList.Create;
  Full := TStringList.Create;
  Prefix := TStringList.Create;
  Names := TStringList.Create;
  Kinds := TStringList.Create;
  try
    UserRoots(Roots, Full, Prefix);
    Roots.Insert(0, 'HKLM'); Full.Insert(0, 'HKEY_LOCAL_MACHINE'); Prefix.Insert(0, '');
    for R := 0 to Roots.Count - 1 do
      for K := 0 to 1 do
      begin
        if K = 0 then Base := Safer + 'Paths' else Base := Safer + 'Hashes';
        if Roots[R] = 'HKLM' then Base := 'SOFTWARE' + Copy(Base, 9, MaxInt) else Base := Prefix[R] + Base;
        Names.Clear;
        if not RegKeyEnumKey(Roots[R], Base, Names) then continue;
        for I := 0 to Names.Count - 1 do
        begin
          Sub := Base + '\' + Names[I];
          if K = 0 then V := RegKeyStrParamRead(Roots[R], Sub, 'ItemData')
          else V := RegKeyStrParamRead(Roots[R], Sub, 'FriendlyName');
          if Trim(V) = '' then continue;
          // A hash rule names its file by the first word of its description.
          Name := V;
          if (K = 1) and (Pos(' ', Trim(V)) > 0) then Name := Copy(Trim(V), 1, Pos(' ', Trim(V)) - 1);
          JudgeEntry('$YTK8720', Roots[R], Sub, '*', Full[R] + '\' + Sub, '"' + V + '"', RuleVerdict(Name));
        end;
      end;
    Kinds.Add('Exe'); Kinds.Add('Script'); Kinds.Add('Msi'); Kinds.Add('Dll');
    for K := 0 to Kinds.Count - 1 do
    begin
      Names.Clear;
      if not RegKeyEnumKey('HKLM', AppLocker + Kinds[K], Names) then continue;
      for I := 0 to Names.Count - 1 do
      begin
        Sub := AppLocker + Kinds[K] + '\' + Names[I];
        Xml := RegKeyStrParamRead('HKLM', Sub, 'Value');
        if LowerCase(XmlAttr(Xml, 'File', 'Action')) <> 'deny' then
          if LowerCase(XmlAttr(Xml, 'FilePathRule', 'Action')) <> 'deny' then
            if LowerCase(XmlAttr(Xml, 'FilePublisherRule', 'Action')) <> 'deny' then
              if LowerCase(XmlAttr(Xml, 'FileHashRule', 'Action')) <> 'deny' then continue;
        Name := XmlAttr(Xml, 'FilePathCondition', 'Path');
        if Name = '' then Name := XmlAttr(Xml, 'FilePublisherCondition', 'BinaryName');
        if (Name = '') or (Name = '*') then Name := XmlAttr(Xml, 'FilePublisherCondition', 'ProductName');
        if Name = '' then Name := XmlAttr(Xml, 'FileHash', 'SourceFileName');
        if Trim(Name) = '' then continue;
        JudgeEntry('$YTK8720', 'HKLM', Sub, '*', 'HKEY_LOCAL_MACHINE\' + Sub, '"' + Name + '"', RuleVerdict(Name));
      end;
    end;
  finally
    Roots.Free;
    Full.Free;
    Prefix.Free;
    Names.Free;
    Kinds.Free;
  end;
end.
