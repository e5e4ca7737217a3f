// Saves the file types of programs, batch files and scripts and the open commands of the
// program file types, which the association repair rewrites, as registry exports.
procedure Save(AKey : string);
begin
  BackupRegKey('HKCR', AKey, 'class_' + StringReplace(AKey, '.', ''));
end;

begin
  Save('.exe'); Save('.com'); Save('.bat'); Save('.cmd'); Save('.pif'); Save('.scr'); Save('.reg');
  Save('.vbs'); Save('.js');
  Save('exefile'); Save('comfile'); Save('batfile'); Save('cmdfile'); Save('piffile'); Save('scrfile');
end.
