// A Debugger value under the registry editor's image-file options starts that program in its
// place: malware keeps the user out of the registry this way.
const
  ToolImage = 'regedit.exe';

{$USE tooldebugger}
