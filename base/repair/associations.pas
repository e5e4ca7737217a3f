// Repair: the file types of programs, batch files and scripts (.exe .com .bat .cmd .pif .scr
// .reg .vbs .js) and the open commands of the program file types get the system's own values
// back. Each key is exported first.
procedure Kind(AExt, AType : string);
begin
  BackupRegKey('HKCR', AExt, 'class_' + StringReplace(AExt, '.', ''));
  RegKeyStrParamWrite('HKCR', AExt, '', AType);
end;

procedure Command(AType, ACommand : string);
begin
  BackupRegKey('HKCR', AType + '\shell\open\command', AType);
  RegKeyStrParamWrite('HKCR', AType + '\shell\open\command', '', ACommand);
end;

begin
  Kind('.exe', 'exefile');
  Kind('.com', 'comfile');
  Kind('.bat', 'batfile');
  Kind('.cmd', 'cmdfile');
  Kind('.pif', 'piffile');
  Kind('.scr', 'scrfile');
  Kind('.reg', 'regfile');
  Kind('.vbs', 'VBSFile');
  Kind('.js', 'JSFile');
  Command('exefile', '"%1" %*');
  Command('comfile', '"%1" %*');
  Command('batfile', '"%1" %*');
  Command('cmdfile', '"%1" %*');
  Command('piffile', '"%1" %*');
  Command('scrfile', '"%1" /S');
end.
