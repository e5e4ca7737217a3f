// Switches the browser's proxy off for the user. The repair of the same place does the work
// (with its export to the backup folder first), started by its number in the repair base.
begin
  ExecuteRepair(6);
end.
