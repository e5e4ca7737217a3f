// The start-up places of programs (Run and RunOnce, the Startup folders, services, the shell's
// extensions), judged by the evidence rule. Installers put per-user programs into the user's
// own profile on purpose (a sync client in AppData\Local): a file there that the known-files
// check vouches for is installed software, not evidence; one the scan found or deleted always is.
{$USE evidence}

function StartEvidence(ACommand : string) : boolean;
begin
  Result := NamesDeleted(ACommand);
  if Result or not ProgramEvidence(ACommand) then exit;
  Result := CheckFile(ExpandedPath(CommandFile(ACommand))) <> 3;
end;

