// The blocks of programs (a DisallowRun entry, an image-file Debugger, a software restriction
// rule) as every check and wizard judges them. A block of a security or cleaning tool or of the
// system's own tools keeps the machine from being cleaned: it goes on every machine. A block of a
// command shell or a script host is what a company's application hardening sets: on a managed
// machine it is kept and offered, unless what it starts in the shell's place has evidence
// against it; on a home machine it goes like the other lock-downs.
{$USE evidence}

// Whether a block of the shell or script host AName is the company's own and stays, ARuns being
// what the block starts in its place ('' for a block that starts nothing).
function ShellBlockStays(AName, ARuns : string) : boolean;
begin
  Result := IsShellHostName(AName) and IsManagedMachine;
  if Result and (Trim(ARuns) <> '') then Result := not ProgramEvidence(ARuns);
end;
