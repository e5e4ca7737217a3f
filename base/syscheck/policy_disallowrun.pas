// The policy DisallowRun (per user and per machine, in Policies\Explorer) keeps Explorer from
// starting the programs its DisallowRun list names; RestrictRun lets it start only those of its
// own list. Windows sets neither. Malware lists anti-malware and system tools under DisallowRun,
// or restricts the user to a few harmless programs, so that nothing can clean the machine. An
// entry that names a security product, a cleaning tool or a system tool (one of the tools' list,
// a product the security center has registered, a program whose signer or version resource names
// a security product, a cleaning tool or Windows) is such a block and goes, on any machine. An
// entry for a command shell or a script host is a company's hardening on a managed machine: named
// and offered, and left; on a home machine it goes. Another entry (a game a parent forbids) may
// be set on purpose: it is named and offered, and left. RestrictRun blocks every tool not on its
// list: it goes, unless the machine is managed, whose kiosk set-up it is.
const
  Key = 'Software\Microsoft\Windows\CurrentVersion\Policies\Explorer';

{$USE findings}
{$USE blocks}

var
  Roots, Full : array[0..1] of string;
  I, J : integer;
  Names : TStringList;
  V, Place, Listed : string;

function SwitchedOn(Root, Value : string) : boolean;
begin
  Result := RegKeyParamExists(Root, Key, Value) and (RegKeyIntParamRead(Root, Key, Value) <> 0);
end;

begin
  Roots[0] := 'HKCU'; Full[0] := 'HKEY_CURRENT_USER';
  Roots[1] := 'HKLM'; Full[1] := 'HKEY_LOCAL_MACHINE';
  Names := TStringList.Create;
  try
    for I := 0 to 1 do
    begin
      if SwitchedOn(Roots[I], 'DisallowRun') then
      begin
        Names.Clear;
        RegKeyEnumVal(Roots[I], Key + '\DisallowRun', Names);
        for J := 0 to Names.Count - 1 do
        begin
          V := RegKeyStrParamRead(Roots[I], Key + '\DisallowRun', Names[J]);
          if Trim(V) = '' then continue;
          Place := Full[I] + '\' + Key + '\DisallowRun, ' + Names[J];
          Finding('$YTK7600', Place, '"' + V + '"', ValueCure(Roots[I], Key + '\DisallowRun', Names[J], -1));
          if AFileName <> 'FIX' then continue;
          if IsShellHostName(V) then begin
            if ShellBlockStays(V, '') then LeftOnPurpose(Place)
            else DeleteFound(Roots[I], Key + '\DisallowRun', Names[J], Place);
          end else if IsProtectedTool(V) or IsWindowsOrSecurityProgram(V) then
            DeleteFound(Roots[I], Key + '\DisallowRun', Names[J], Place)
          else
            LeftOnPurpose(Place);
        end;
      end;
      if SwitchedOn(Roots[I], 'RestrictRun') then
      begin
        Names.Clear;
        Listed := '';
        RegKeyEnumVal(Roots[I], Key + '\RestrictRun', Names);
        for J := 0 to Names.Count - 1 do
        begin
          if Listed <> '' then Listed := Listed + ', ';
          Listed := Listed + RegKeyStrParamRead(Roots[I], Key + '\RestrictRun', Names[J]);
        end;
        Place := Full[I] + '\' + Key + ', RestrictRun';
        Finding('$YTK7601', Place, '"' + Listed + '"', ValueCure(Roots[I], Key, 'RestrictRun', -1));
        if AFileName <> 'FIX' then continue;
        if IsManagedMachine then
          LeftOnPurpose(Place)
        else
          DeleteFound(Roots[I], Key, 'RestrictRun', Place);
      end;
    end;
  finally
    Names.Free;
  end;
end.
