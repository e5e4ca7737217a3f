// The main window's menu commands: the table of the tools its menus, buttons and labels open,
// and the small commands it carries out itself (delete a file, profiles, file checks, the
// self-guard, the rootkit-detection driver, drive selection, the system's own tools).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace ytk::app {

class TMain;

// One tool window of the menus. Open null: the tool is not part of this build, and choosing it
// logs that at level 10.
struct TToolCommand {
  const char* Item;     // the menu item that opens it (buttons open their item's tool)
  const char* Caption;  // the item's caption key, named in the line of a missing tool
  void (*Open)(TMain& main);
};
// Every tool, in menu order.
const TToolCommand* ToolCommands(size_t* count);
// The entry of Item; null when none.
const TToolCommand* FindToolCommand(const std::string& item);
// What a tool that is not in this build logs.
std::string ToolNotAvailableText(const TToolCommand& tool);

// The help topic of a help label's tag; empty for any other tag.
std::string HelpLabelTopic(int tag);

// The message of the driver removal's answer: 0 done, 7 removed but left running until the next
// start, anything else the failing step.
std::string DriverRemovalText(int32_t result);

// The command line a trusted program starts with: the program quoted, then its arguments, so a
// path with blanks can never name another program.
std::string TrustedRunCommandLine(const std::string& program, const std::string& args);
// Starts Program with Args (no inherited handles, the system's default error mode, shown without
// taking the focus). Process, when given, receives the process handle (closed by the caller).
bool StartTrustedProgram(const std::string& program, const std::string& args, HANDLE* process = nullptr);

// The full path of one of the system's own tools ("regedit.exe"): the system folder, then the
// Windows folder, then the folder older systems keep msconfig in. Empty when it is in none.
std::string SystemToolPath(const std::string& exeName);

}  // namespace ytk::app
