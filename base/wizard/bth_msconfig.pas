// A Debugger value under the system configuration tool's image-file options starts that
// program instead, so that the start-up list cannot be looked at.
const
  ToolImage = 'msconfig.exe';

{$USE tooldebugger}
