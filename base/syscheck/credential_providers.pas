// LogonUI loads every credential provider, credential provider filter and pre-logon access
// provider the machine registers (Authentication\Credential Providers, ... Filters, PLAP
// Providers: each a class) into the logon screen, where it sees every password typed. Windows'
// own providers are classes of the system folder and raise nothing. A vendor's provider (a
// fingerprint reader's, a password manager's, under Program Files) is named and offered, and
// left; one whose server lies in a folder a user can write, was found by the scan or is gone is
// deleted. One whose class is not registered is named and offered. Both registry views, each
// with its own classes.
const
  Auth = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\';

{$USE places}

var
  Lists, Names : TStringList;
  L, I, K : integer;
  Base, Sub, Server, Place : string;
  Verdict : integer;

begin
  Lists := TStringList.Create;
  Names := TStringList.Create;
  try
    Lists.Add('Credential Providers');
    Lists.Add('Credential Provider Filters');
    Lists.Add('PLAP Providers');
    for K := 0 to 1 do
      for L := 0 to Lists.Count - 1 do
      begin
        Base := Auth + Lists[L];
        if K = 1 then Base := Key32Of(Base);
        Names.Clear;
        if not RegKeyEnumKey('HKLM', Base, Names) then continue;
        for I := 0 to Names.Count - 1 do
        begin
          Sub := Base + '\' + Names[I];
          Server := ClassServer(Names[I], K = 1);
          Place := 'HKEY_LOCAL_MACHINE\' + Sub;
          if Trim(Server) = '' then Verdict := PlaceKept
          else Verdict := FileVerdict(RegisteredFile(Server, '', false));
          JudgeEntry('$YTK8702', 'HKLM', Sub, '*', Place, '"' + Server + '"', Verdict);
        end;
      end;
  finally
    Lists.Free;
    Names.Free;
  end;
end.
