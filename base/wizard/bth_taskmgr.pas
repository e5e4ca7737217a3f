// A Debugger value under the task manager's image-file options starts that program instead of
// the task manager. Malware points it at a program that is gone, at one that ends at once or at
// itself, so that no task manager opens: whatever it names, a debugger in front of a system tool
// is a block, and goes (a process viewer of the user's own can still be started by itself).
const
  ToolImage = 'taskmgr.exe';

{$USE tooldebugger}
