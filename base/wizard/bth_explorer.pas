// A Debugger value under Explorer's image-file options starts that program in the place of the
// desktop at every logon.
const
  ToolImage = 'explorer.exe';

{$USE tooldebugger}
