// Opening a document (a saved report, a web or mail address) for the technician. The program runs as administrator,
// and the shell verbs it would read in its own process come from the merged file classes, where
// the user's own HKCU\Software\Classes wins: a program the user (or malware running as the user)
// names there would run with the administrator's rights. So a document goes to the session's
// desktop shell, which runs it with the user's rights, or to the program the machine's own
// classes (HKLM\Software\Classes) name, started by its full path; never through a verb read here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ytk {

// What one tree of file classes says about a document's extension.
struct TFileClassView {
  std::string ProgId;       // the default value of the extension's key
  std::string DefaultVerb;  // the default value of the class's "shell" key
  // Each verb of the class's "shell" key with its command's default value, as stored.
  std::vector<std::pair<std::string, std::string>> Commands;
};

enum class TDocumentOpenWay : uint8_t { kDesktopShell, kMachineProgram, kNotOpened };

struct TDocumentOpenFacts {
  bool DesktopShell = false;  // the session's desktop shell was reached
  TFileClassView Machine;     // HKLM\Software\Classes
  // HKCU\Software\Classes, read only so that it can be said what was not followed: whatever it
  // names is never what runs.
  TFileClassView User;
  // The machine's own values of the variables a machine command may hold (names in any case:
  // SystemRoot, WinDir, ProgramFiles, ...); a command with any other variable is not run, since
  // the user's environment can give it any value.
  std::vector<std::pair<std::string, std::string>> MachineVariables;
  std::string SystemFolder;  // with its closing backslash; where a bare program name is looked for
  std::function<bool(const std::string& file)> FileExists;
};

struct TDocumentOpening {
  TDocumentOpenWay Way = TDocumentOpenWay::kNotOpened;
  std::string Verb;         // the machine class's verb that was used (kMachineProgram)
  std::string Program;      // kMachineProgram: the program's full path
  std::string CommandLine;  // kMachineProgram: the whole command line, the program first, quoted
  std::string Reason;       // kNotOpened: why, for the debug log
};

// How Document is opened: by the desktop shell when it was reached (its own default action, in
// the user's session); else by the machine class's command for Verb, the class's default verb
// or "open", in that order, when that names an existing program by its full path (or a bare
// name found in the system folder); else not at all.
TDocumentOpening ChooseDocumentOpening(const std::string& document, const std::string& verb,
                                       const TDocumentOpenFacts& facts);

#ifdef _WIN32
// The facts of Document's class on this machine (a file's by its extension, a web or mail
// address's by its scheme), the desktop shell's reachability aside.
TDocumentOpenFacts ReadDocumentOpenFacts(const std::string& document);
// Opens Document the chosen way; false (with a log line naming it) when it was not opened.
bool OpenDocumentForTechnician(const std::string& document, const std::string& verb);
#endif

}  // namespace ytk
