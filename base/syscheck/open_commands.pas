// Explorer starts programs and scripts through the open command of their file type. Windows
// writes "%1" %* for exefile, comfile, batfile, cmdfile and piffile and "%1" /S for scrfile;
// a worm that puts itself in front of "%1" runs whenever any program is started. A per-user
// copy of such a key under HKCU\Software\Classes overrides the machine's and is not the
// system's own either. A per-user key that is a registry link (or lies behind one) holds
// another key's command: what it reads is that key's, so the link itself is named, and the
// fixing run leaves it, as the registry backup cannot put a link back.
var
  Classes, Wanted : TStringList;
  I : integer;
  Cmd, V, Norm, Link : string;

function Squeezed(S : string) : string;
begin
  Result := LowerCase(StringReplace(S, ' ', ''));
end;

begin
  Classes := TStringList.Create;
  Wanted := TStringList.Create;
  try
    Classes.Add('exefile'); Wanted.Add('"%1" %*');
    Classes.Add('comfile'); Wanted.Add('"%1" %*');
    Classes.Add('batfile'); Wanted.Add('"%1" %*');
    Classes.Add('cmdfile'); Wanted.Add('"%1" %*');
    Classes.Add('piffile'); Wanted.Add('"%1" %*');
    Classes.Add('scrfile'); Wanted.Add('"%1" /S');
    for I := 0 to Classes.Count - 1 do
    begin
      Cmd := Classes[I] + '\shell\open\command';
      Norm := Squeezed(Wanted[I]);
      V := RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + Cmd, '');
      if (V <> '') and (Squeezed(V) <> Norm) then
      begin
        AddToLog('$YTK2405: HKEY_LOCAL_MACHINE\SOFTWARE\Classes\' + Cmd + ' = "' + V + '"', 2);
        AddSyscheckMenu('$YTK2405: HKEY_LOCAL_MACHINE\SOFTWARE\Classes\' + Cmd,
          ' RegKeyStrParamWrite(''HKLM'', ' + QuotedLiteral('SOFTWARE\Classes\' + Cmd) + ', '''', ' + QuotedLiteral(Wanted[I]) + ');', 0);
        if AFileName = 'FIX' then
        begin
          RegKeyStrParamWrite('HKLM', 'SOFTWARE\Classes\' + Cmd, '', Wanted[I]);
          if RegKeyStrParamRead('HKLM', 'SOFTWARE\Classes\' + Cmd, '') = Wanted[I] then
            AddToLog(' >>> $YTK2690: HKEY_LOCAL_MACHINE\SOFTWARE\Classes\' + Cmd, 2)
          else
            AddToLog(' >>> $YTK5500: HKEY_LOCAL_MACHINE\SOFTWARE\Classes\' + Cmd, 10);
        end;
      end;
      Link := RegKeyIsLink('HKCU', 'Software\Classes\' + Cmd);
      if Link <> '' then
        AddToLog('$YTK7884: HKEY_CURRENT_USER\Software\Classes\' + Cmd + ' $YTK7885 ' + Link, 2);
      V := '';
      if Link = '' then
        V := RegKeyStrParamRead('HKCU', 'Software\Classes\' + Cmd, '');
      if (V <> '') and (Squeezed(V) <> Norm) then
      begin
        // The whole per-user key goes: left empty, it would hide the machine's command.
        AddToLog('$YTK2405: HKEY_CURRENT_USER\Software\Classes\' + Cmd + ' = "' + V + '"', 2);
        AddSyscheckMenu('$YTK2405: HKEY_CURRENT_USER\Software\Classes\' + Cmd,
          ' RegKeyDel(''HKCU'', ' + QuotedLiteral('Software\Classes\' + Cmd) + ');', 0);
        if AFileName = 'FIX' then
        begin
          RegKeyDel('HKCU', 'Software\Classes\' + Cmd);
          if not RegKeyExists('HKCU', 'Software\Classes\' + Cmd) then
            AddToLog(' >>> $YTK2690: HKEY_CURRENT_USER\Software\Classes\' + Cmd, 2)
          else
            AddToLog(' >>> $YTK5500: HKEY_CURRENT_USER\Software\Classes\' + Cmd, 10);
        end;
      end;
    end;
  finally
    Classes.Free;
    Wanted.Free;
  end;
end.
