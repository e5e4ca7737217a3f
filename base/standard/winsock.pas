// Repairs the Winsock catalogue: entries of providers whose files are gone or whose records are
// damaged are taken out and the catalogue renumbered. The catalogue is saved to the backup
// folder before anything changes, and nothing changes when that save fails.
begin
  if CheckSPI > 0 then AutoFixSPI;
end.
