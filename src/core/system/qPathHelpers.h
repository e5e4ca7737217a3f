// One-call registry reads, the COM-server look-up, path spellings and command lines to files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/qRegistry.h"
#include "core/registry/qRootKey.h"

namespace ytk {

// What the path helpers ask of the system; behind an interface so the resolution tables run on
// a fake file set. Folders are normalised with a trailing backslash.
class IPathEnv {
 public:
  virtual ~IPathEnv() = default;
  virtual std::string WindowsFolder() = 0;
  virtual std::string SystemFolder() = 0;
  // The 32-bit system folder of a 64-bit Windows; empty where there is none.
  virtual std::string SysWow64Folder() = 0;
  virtual std::string TempFolder() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // SearchPathA on the system's search path (Ext passed only when not empty); empty when not found.
  virtual std::string SearchOnPath(const std::string& name, const std::string& ext) = 0;
  // ExpandEnvironmentStringsA, whatever the length; false when the system answers 0.
  virtual bool ExpandEnvironment(const std::string& text, std::string* out) = 0;
  virtual std::string GetEnv(const std::string& name) = 0;
};

// The real system on Windows; natively, where there is none, an empty one (no folders, no files).
IPathEnv& DefaultPathEnv();
// Replaces the default for tests; null restores it. Answers the previous override.
IPathEnv* SetDefaultPathEnv(IPathEnv* env);
// Windows only: the real system.
IPathEnv& Win32PathEnv();

// The key opened read-only under Root; the value's text, or empty when anything fails.
std::string RegReadString(RootKey root, const std::string& keyPath, const std::string& valueName);
// The same with an integer; -1 when anything fails.
int32_t RegReadInteger(RootKey root, const std::string& keyPath, const std::string& valueName);

// kKeyWow64_32Key when the key path lies in the 32-bit view (a Wow6432Node in it, or the bit in
// AccessBits), else 0.
uint32_t RegViewOfKeyPath(const std::string& keyPath, uint32_t accessBits);

// How the file that serves a COM class is looked up; the callers differ only in these.
struct TCLSIDLookup {
  bool PerUserFirst = false;         // "Software\Classes\CLSID" of HKEY_CURRENT_USER first
  std::vector<const char*> Servers;  // sub-keys of the class key, tried in this order
  bool FollowTreatAs = false;        // a class without a server: the class its "TreatAs" names
  uint32_t View = 0;                 // kKeyWow64_32Key: the 32-bit branches (Wow6432Node)
};
// A TreatAs chain longer than this ends with no file: it also ends a class treating itself.
constexpr int kMaxCLSIDDepth = 10;
// The server text of class Id ("{...}" or bare, blanks around it ignored) as registered, trimmed,
// not expanded; empty when none. Depth counts the TreatAs steps taken so far (1 at first).
std::string LookUpCLSIDServer(const std::string& id, const TCLSIDLookup& how, int depth = 1);

// The file registered for a COM class, as stored (not expanded): per-user registration first,
// then the machine's; InprocServer32, LocalServer32, InprocServer. With kKeyWow64_32Key in View
// the 32-bit branches (Wow6432Node) are read, where 32-bit servers are registered.
std::string GetCLSIDServerPath(const std::string& id, uint32_t view);

std::string ExpandEnvStrings(const std::string& text);
std::string ExpandFolderMacros(const std::string& text);
// Kernel, device and URL prefixes, doubled slashes, folder macros and environment variables to
// an ordinary Windows path.
std::string NormalizePath(const std::string& text);
// A command line cut down to its program file.
std::string CutCommandArguments(const std::string& text);
// "rundll32", "cmd /c" and "explorer" in front of a command removed.
std::string StripLauncherPrefix(const std::string& text);
// The existing file a command line or registry value names; else the best text found. With
// kKeyWow64_32Key in View (an entry of the 32-bit view), the system folder is SysWOW64, as the
// 32-bit program that wrote the entry meant. SettingsView: the view bits the folder settings
// (shell folders, profile list, Program Files) are read from the registry with.
std::string ResolveFileFromCommand(const std::string& text, const std::string& defaultExt,
                                   uint32_t view = RegistryExtraAccess, uint32_t settingsView = RegistryExtraAccess);
// The file an image or module path that the system gives names: the path itself, or the Win32
// form of a kernel spelling ("\??\C:\...", "\\?\C:\...", "\\?\UNC\...", "\SystemRoot\..." under
// WindowsFolder, given with its closing backslash). Never read as a command line: an image
// renamed away names no file, and must not be taken for a neighbour its text begins with.
std::string SystemImagePathToFile(const std::string& path, const std::string& windowsFolder);
// The full path found on the search path, else Name unchanged.
std::string SearchFilePath(const std::string& name, const std::string& ext);
std::string GetProgramFilesFolder();

// A name text in lower case, each "<U+XXXX>" form kept as it stands: lowered, a form would read
// back as its literal text and name another file.
std::string LowerCaseName(std::string_view name);

// Appends Item (as passed) to List, with Separator when List is not blank; False and no change
// for a blank item.
bool AppendToDelimitedList(std::string& list, const std::string& item, const std::string& separator);

}  // namespace ytk
