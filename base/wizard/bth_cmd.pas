// A Debugger value under the command prompt's image-file options starts that program with every
// prompt and every batch file, in the place of the prompt.
const
  ToolImage = 'cmd.exe';

{$USE tooldebugger}
