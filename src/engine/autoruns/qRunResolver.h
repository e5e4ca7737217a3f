// What Windows runs for a command text, and whether a user without administrator rights can
// write where it lies: the one reading the report, the checks and the scripts' judges share.
// The reading is portable; what it asks of the machine (files, variables, folders, access
// lists) goes through IRunMachine, whose Windows half answers from the system.
#pragma once

#include <string>
#include <vector>

namespace ytk {

class IRunMachine {
 public:
  virtual ~IRunMachine() = default;
  // An existing file (not a folder) / an existing folder of that exact name.
  virtual bool IsFile(const std::string& path) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  // The long form of an existing path (8.3 names written out); the path itself otherwise.
  virtual std::string LongName(const std::string& path) { return path; }
  // False when the variable is not set.
  virtual bool Variable(const std::string& name, std::string* value) = 0;
  // Without the closing backslash; empty where the machine gives none.
  virtual std::string WindowsFolder() = 0;
  virtual std::string SystemFolder() = 0;
  // The program App Paths registers for a bare name ("" when none).
  virtual std::string AppPath(const std::string& name) = 0;
  // The folders of the search path, in order.
  virtual std::vector<std::string> SearchFolders() = 0;
  // The folders a user can write by the machine's own records (profiles, Public, the system's
  // temporary folder, ProgramData, the known folders), the parts of them that are the system's
  // (ProgramData\Microsoft), and the folders that are never a user's (the Windows folder and the
  // program folders; a drive's root is never one either).
  virtual std::vector<std::string> UserFolders() = 0;
  virtual std::vector<std::string> SystemParts() = 0;
  virtual std::vector<std::string> ClosedFolders() = 0;
  // Whether others than the administrators can change the object by its owner and access list:
  // 1 open, 0 closed, 2 no such object, -1 not known (the system keeps no list to ask).
  virtual int OpenToUsers(const std::string& path) = 0;
};

// A command text read as Windows reads it.
struct TRunResolution {
  // Every file the command would run or hand to a host program, canonical, each once, the
  // program Windows starts first.
  std::vector<std::string> Files;
  // Set when the first command is an unquoted path with a blank whose whole text also names an
  // existing file, another than the one Windows starts: that whole text, canonical.
  std::string WholeText;
};

// %NAME% replaced by the machine's variable (SystemRoot and windir fall back to the Windows
// folder); a name that is not set stays as written.
std::string ExpandLikeWindows(const std::string& text, IRunMachine& m);
// One spelling of a path: "/" as "\", the \\?\ \??\ and \\.\ prefixes gone (\\?\UNC\ as \\),
// doubled separators, "." and ".." taken out, trailing dots and blanks of each part dropped, and
// with a machine the long form of an existing path.
std::string CanonicalPath(const std::string& path, IRunMachine* m);
// The files of a command text: expanded, split into the commands of an & && | || chain, each
// program found as CreateProcess finds it (a quoted first part; unquoted, the first blank-
// separated beginning that names an existing file, ".exe" added to one without an extension;
// a bare name in the system folder, the Windows folder, App Paths and the search path), and the
// files the system's host programs are given (cmd /c /k, start, call and if exist, rundll32,
// regsvr32, mshta, wscript, cscript, powershell -file and -command, conhost, explorer, doskey's
// macro file).
TRunResolution ResolveRun(const std::string& command, IRunMachine& m);

// Whether a user without administrator rights can write the file or folder Path names: it lies
// in one of the machine's user folders (not in their system part), or the nearest existing one
// of it and its folders, below the folders that are never a user's, is open to others by its
// owner and list. A drive's root, the Windows folder and the program folders themselves never
// count.
bool IsUserWritableFolder(const std::string& path, IRunMachine& m);

// Whether Path lies in Folder or is it (letter case aside, both canonical).
bool PathIsUnder(const std::string& path, const std::string& folder);

// The folders the registry records for the whole machine: the profiles (ProfileList's
// ProfilesDirectory, Public, ProgramData and each profile's ProfileImagePath), the system's
// temporary folders (Session Manager's Environment), ProgramData's Microsoft part, and the
// Windows and program folders. A missing record stands for Windows' default on the Windows
// folder's drive; only the machine's own variables are put in, never a user's.
struct TRecordedFolders {
  std::vector<std::string> User, SystemParts, Closed;
};
TRecordedFolders RecordedFolders(const std::string& windowsFolder);

#ifdef _WIN32
// The machine as Windows gives it: files and long names by the wide calls, the process's
// variables for expansion, the user folders from ProfileList, Session Manager's environment
// and SHGetKnownFolderPath, access lists through the system's reader (ObjectSecurityReader).
IRunMachine& SystemRunMachine();
#endif

}  // namespace ytk
