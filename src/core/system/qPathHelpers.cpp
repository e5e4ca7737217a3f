// Registry one-call reads, COM servers, path normalisation and command-line resolution.
#include "core/system/qPathHelpers.h"

#include <atomic>

#include "core/files/qFileNames.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Turns what the registry and command lines say about a program into a file path.
// ResolveFileFromCommand takes the longest route: it normalises the text, cuts off launchers and
// arguments, then tries shorter pieces and the usual folders until a file exists. Such a call
// builds a Ctx, which fixes its folders, 32-bit or native view and registry access, and hands it
// to the inner helpers. Questions about files and the environment go through IPathEnv, which
// SetDefaultPathEnv can replace for all callers.
std::atomic<IPathEnv*> g_envOverride{nullptr};

// Longest path Windows accepts ("\\?\" form). The prefix removals keep this much of the rest
// instead of cutting long paths silently at 500 characters.
constexpr size_t kMaxPathChars = 32767;

// Serves builds for other platforms: with empty or negative answers throughout, the textual work
// on paths still runs but no file is ever found.
class NoSystemEnv final : public IPathEnv {
 public:
  std::string WindowsFolder() override { return {}; }
  std::string SystemFolder() override { return {}; }
  std::string SysWow64Folder() override { return {}; }
  std::string TempFolder() override { return {}; }
  bool FileExists(const std::string&) override { return false; }
  bool DirectoryExists(const std::string&) override { return false; }
  std::string SearchOnPath(const std::string&, const std::string&) override { return {}; }
  bool ExpandEnvironment(const std::string&, std::string*) override { return false; }
  std::string GetEnv(const std::string&) override { return {}; }
};

// The folders one call works with; in the 32-bit view the system folder is SysWOW64. Access:
// the view bits of the registry reads the call makes for folder settings.
struct Ctx {
  IPathEnv& env;
  std::string win, sys, nativeSys;
  uint32_t access;
  // The environment is held by reference and must outlive the call. File names are appended
  // directly to win and sys, so both need their trailing backslash. Without a SysWOW64 folder sys
  // stays the native one, and ToViewSystemFolder then changes nothing.
  Ctx(uint32_t view, uint32_t access) : env(DefaultPathEnv()), access(access) {
    win = env.WindowsFolder();
    nativeSys = sys = env.SystemFolder();
    if (view & kKeyWow64_32Key) {
      std::string wow = env.SysWow64Folder();
      if (!wow.empty()) sys = NormalizeFolderPath(wow);
    }
  }
};

// Every occurrence of Pattern, found without regard to case, replaced; left to right, the
// replacement not searched again.
std::string ReplaceText(const std::string& text, const std::string& pattern, const std::string& repl) {
  if (pattern.empty()) return text;
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t p = PosText(pattern, text, from);
    if (p == std::string::npos) break;
    out.append(text, from, p - from);
    out += repl;
    from = p + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// The same, case-sensitive (separators).
std::string ReplaceStr(const std::string& text, const std::string& pattern, const std::string& repl) {
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t p = text.find(pattern, from);
    if (p == std::string::npos) break;
    out.append(text, from, p - from);
    out += repl;
    from = p + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// A folder (with its trailing backslash) put in for Macro; a separator written after the macro
// is not doubled.
std::string ReplaceFolderMacro(const std::string& text, const std::string& macro, const std::string& folder) {
  // The form with a separator has to go first. With the folder "C:\Windows\",
  // "$(runtime.windows)\a" gives "C:\Windows\a"; replacing the bare macro first would leave two
  // backslashes.
  std::string t = ReplaceText(text, macro + "\\", folder);
  return ReplaceText(t, macro, folder);
}

std::string RemoveQuotes(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '"') out += c;
  return out;
}

// A missing key, a missing value and a registry exception all give an empty string, so callers
// cannot tell them from an empty value.
std::string ReadStr(RootKey root, const std::string& keyPath, const std::string& name, uint32_t extra) {
  TRegistry r;
  r.ExtraAccess = extra;
  r.SetAccess(kKeyAllAccess);
  r.RootKey = root;
  try {
    if (!r.OpenKeyReadOnly(keyPath) || !r.ValueExists(name)) return {};
    return r.ReadString(name);
  } catch (const ERegistryException&) {
    return {};
  }
}

std::string ProgramFilesFolderIn(uint32_t access) {
  return NormalizeFolderPath(
      ReadStr(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", access));
}

std::string ExpandFolderMacrosIn(const Ctx& c, const std::string& text) {
  static const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  static const char* kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  std::string s = text;
  auto shell = [&](const char* value) {
    return NormalizePathNoTrailingSlash(ReadStr(kHkeyCurrentUser, kShellFolders, value, c.access));
  };
  if (ContainsText(s, "%AppData%")) s = ReplaceText(s, "%AppData%", shell("AppData"));
  if (ContainsText(s, "%LocalSettings%")) {
    std::string v = shell("Local Settings");
    if (v.empty()) v = shell("Local AppData");
    s = ReplaceText(s, "%LocalSettings%", v);
  }
  if (ContainsText(s, "%Personal%")) s = ReplaceText(s, "%Personal%", shell("Personal"));
  if (ContainsText(s, "%allusersprofile%")) {
    std::string v = NormalizeFolderPath(ReadStr(kHkeyLocalMachine, kProfileList, "ProfilesDirectory", c.access)) +
                    ReadStr(kHkeyLocalMachine, kProfileList, "AllUsersProfile", c.access);
    s = ReplaceText(s, "%allusersprofile%", NormalizePathNoTrailingSlash(v));
  }
  if (ContainsText(s, "%profiledir%"))
    s = ReplaceText(
        s, "%profiledir%",
        NormalizePathNoTrailingSlash(ReadStr(kHkeyLocalMachine, kProfileList, "ProfilesDirectory", c.access)));
  if (ContainsText(s, "%USERPROFILE%"))
    s = ReplaceText(s, "%USERPROFILE%", NormalizePathNoTrailingSlash(c.env.GetEnv("USERPROFILE")));
  std::string win = NormalizePathNoTrailingSlash(c.win), sys = NormalizePathNoTrailingSlash(c.sys);
  s = ReplaceText(s, "%SystemRoot%", win);
  s = ReplaceText(s, "%System32%", sys);
  s = ReplaceText(s, "%WinDir%", win);
  // With sys at "C:\Windows\System32\", two characters give "C:" and three give "C:\", so %PF%
  // becomes "C:\Program Files" without a look at the registry.
  s = ReplaceText(s, "%SysDisk%", c.sys.substr(0, 2));
  s = ReplaceText(s, "%SYSTEMDRIVE%", c.sys.substr(0, 2));
  s = ReplaceText(s, "%PF%", c.sys.substr(0, 3) + "Program Files");
  s = ReplaceText(s, "%Tmp%", NormalizePathNoTrailingSlash(c.env.TempFolder()));
  return s;
}

// Kernel-style prefixes; the character after the prefix (the separator) is replaced with it.
struct KernelPrefix {
  const char* prefix;
  bool windows;  // else the system folder
  bool slashForm;  // also with "/" in place of the leading "\"
};
// An entry without a leading backslash must have slashForm false, because the slash is written
// over the first character and would destroy the "S" of "SYSTEM32".
constexpr KernelPrefix kKernelPrefixes[] = {
    {"\\SYSTEMROOT", true, true}, {"SYSTEM32", false, false}, {"\\SYSTEM32", false, true},
    {"\\WINDOWS", true, true},    {"\\WINNT", true, true},     {"\\WINXP", true, true},
    {"\\WIN_XP", true, true},
};

bool StartsWithPrefix(const std::string& s, const std::string& prefix) {
  // Only a whole name: "\WindowsApps" is not "\Windows" with a separator.
  if (!StartsText(prefix, s)) return false;
  return s.size() == prefix.size() || s[prefix.size()] == '\\' || s[prefix.size()] == '/';
}

// The order matters: scheme and device prefixes go first, then separators are collapsed, then
// macros and kernel-style roots are replaced, as the later tests look at the start of what earlier
// steps left. Only text that still holds a percent sign goes to the environment.
std::string NormalizePathIn(const Ctx& c, const std::string& text) {
  std::string s = Trim(text);
  // File URLs: "file:///C:/x" and "file:\\C:\x" lose the scheme and the slashes before a drive.
  if (StartsText("file://", s) || StartsText("file:\\\\", s)) {
    s = s.substr(6, kMaxPathChars);
    size_t k = s.find_first_not_of("/\\");
    if (k != std::string::npos && k > 0 && k + 1 < s.size() && s[k + 1] == ':') s.erase(0, k);
  }
  // Has to precede the network test, which would otherwise take the two backslashes of "\\?\" for
  // the start of a server name.
  if (s.compare(0, 4, "\\??\\") == 0 || s.compare(0, 4, "\\\\?\\") == 0 || s.compare(0, 4, "\\\\.\\") == 0)
    s = s.substr(4, kMaxPathChars);
  bool network = false;
  // The leading pair is set aside while doubled separators are collapsed and put back afterwards;
  // otherwise "\\server\share" would end as "\server\share".
  if (s.compare(0, 2, "\\\\") == 0 || s.compare(0, 2, "//") == 0) {
    network = true;
    s.erase(0, 2);
  }
  s = ReplaceStr(s, "\\\\", "\\");
  s = ReplaceStr(s, "//", "\\");
  s = ReplaceStr(s, "\\/", "\\");
  if (network) s = "\\\\" + s;
  s = ReplaceFolderMacro(s, "$(runtime.windows)", c.win);
  s = ReplaceFolderMacro(s, "$(runtime.system32)", c.sys);
  s = ReplaceText(s, "$(runtime.drivers)", NormalizePathNoTrailingSlash(c.sys) + "\\drivers");
  for (const KernelPrefix& k : kKernelPrefixes) {
    std::string p = k.prefix;
    bool hit = StartsWithPrefix(s, p);
    if (!hit && k.slashForm) {
      p[0] = '/';
      hit = StartsWithPrefix(s, p);
    }
    // With win at "C:\Windows\", "\SystemRoot\system32\a.sys" becomes "C:\Windows\system32\a.sys";
    // the separator after the prefix is skipped because the folder brings its own. The min keeps
    // substr from throwing when the text is nothing but the prefix.
    if (hit) s = (k.windows ? c.win : c.sys) + s.substr(std::min(s.size(), p.size() + 1), kMaxPathChars);
  }
  std::string win = NormalizePathNoTrailingSlash(c.win), sys = NormalizePathNoTrailingSlash(c.sys);
  s = ReplaceText(s, "%SystemRoot%", win);
  s = ReplaceText(s, "%WinDir%", win);
  s = ReplaceText(s, "%System32%", sys);
  s = ReplaceText(s, "%SysDisk%", c.sys.substr(0, 2));
  if (ContainsText(s, "%ProgramFiles%")) s = ReplaceFolderMacro(s, "%ProgramFiles%", ProgramFilesFolderIn(c.access));
  if (s.find('%') != std::string::npos) s = ExpandEnvStrings(s);
  return s;
}

// A path into the native system folder, written by a 32-bit program, means SysWOW64.
std::string ToViewSystemFolder(const Ctx& c, const std::string& path) {
  if (c.sys == c.nativeSys || c.nativeSys.empty()) return path;
  // In the 32-bit view "C:\Windows\System32\a.dll" becomes "C:\Windows\SysWOW64\a.dll". The folder
  // written without its trailing backslash does not match here and is handled below.
  if (StartsText(c.nativeSys, path)) return c.sys + path.substr(c.nativeSys.size());
  std::string bare = NormalizePathNoTrailingSlash(c.nativeSys);
  if (SameText(path, bare)) return NormalizePathNoTrailingSlash(c.sys);
  return path;
}

std::string SearchIn(const Ctx& c, const std::string& name, const std::string& ext) {
  std::string found = c.env.SearchOnPath(name, ext);
  // The search path of a 64-bit process has the native system folder where a 32-bit one has SysWOW64.
  return found.empty() ? name : ToViewSystemFolder(c, found);
}

// Removes Sep and everything after it when it stands after the third character.
void CutAt(std::string& r, const std::string& sep) {
  // Only the first occurrence counts, and one at position 0 to 2 cuts nothing, which keeps a drive
  // such as "C:\" whole.
  size_t p = r.find(sep);
  if (p != std::string::npos && p >= 3) r.erase(p);
}

// "rundll32.exe shell32.dll,Control_RunDLL" loses the launcher, then everything from the comma on;
// "shell32.dll" has no drive, so it is looked for on the search path. When that finds nothing the
// cut text is returned, so the result need not exist.
std::string CutCommandArgumentsIn(const Ctx& c, const std::string& text) {
  std::string r = RemoveQuotes(Trim(text));
  if (c.env.FileExists(text)) return r;
  r = StripLauncherPrefix(r);
  CutAt(r, ",");
  CutAt(r, ";");
  CutAt(r, "?");
  CutAt(r, " /");
  r = StripLauncherPrefix(r);
  for (const char* ext : {".EXE ", ".DLL ", ".SYS "}) {
    // The position comes from an upper-cased copy but is used on r, so both must have the same
    // length. For "C:\a\b.exe -k" it is 6, and the ten characters "C:\a\b.exe" stay.
    size_t p = AnsiUpperCase(r).find(ext);
    if (p != std::string::npos) r = Trim(r.substr(0, p + 4));
  }
  if ((r.size() < 2 || r[1] != ':') && !c.env.FileExists(r)) {
    std::string s = SearchIn(c, r, "");
    if (c.env.FileExists(s)) return s;
  }
  return r;
}

bool IsDelimiter(char ch) { return ch == '.' || ch == '\\' || ch == ':' || ch == ' '; }

}  // namespace

IPathEnv& DefaultPathEnv() {
  if (IPathEnv* e = g_envOverride.load()) return *e;
#ifdef _WIN32
  return Win32PathEnv();
#else
  static NoSystemEnv none;
  return none;
#endif
}

// Returns the previous override so that it can be put back; null brings back the platform's own
// environment. Only the pointer is stored, so the object must live for as long as calls may use
// it.
IPathEnv* SetDefaultPathEnv(IPathEnv* env) { return g_envOverride.exchange(env); }

std::string RegReadString(RootKey root, const std::string& keyPath, const std::string& valueName) {
  return ReadStr(root, keyPath, valueName, RegistryExtraAccess);
}

// A missing key, a missing value and a failed read all give -1, which a stored -1 cannot be told
// from.
int32_t RegReadInteger(RootKey root, const std::string& keyPath, const std::string& valueName) {
  TRegistry r;
  r.RootKey = root;
  try {
    if (!r.OpenKeyReadOnly(keyPath) || !r.ValueExists(valueName)) return -1;
    return r.ReadInteger(valueName);
  } catch (const ERegistryException&) {
    return -1;
  }
}

uint32_t RegViewOfKeyPath(const std::string& keyPath, uint32_t accessBits) {
  if (accessBits & kKeyWow64_32Key) return kKeyWow64_32Key;
  // The added backslashes make the search match whole key names: "Software\Wow6432Node" counts,
  // "Software\Wow6432NodeX" does not.
  std::string p = "\\" + keyPath + "\\";
  return ContainsText(p, "\\Wow6432Node\\") ? kKeyWow64_32Key : 0;
}

// Places are tried in order, the per-user branch first when asked for, and within a place the
// first non-empty value in the order of how.Servers wins. TreatAs is followed only when that place
// names no server.
std::string LookUpCLSIDServer(const std::string& id, const TCLSIDLookup& how, int depth) {
  // Ends chains of TreatAs entries that lead back to each other.
  if (depth > kMaxCLSIDDepth) return {};
  std::string s = Trim(id);
  if (!s.empty() && s.front() == '{') s.erase(0, 1);
  if (!s.empty() && s.back() == '}') s.pop_back();
  s = Trim(s);
  if (s.empty()) return {};
  // The 32-bit branches are read by their explicit names, in the native view, so the answer
  // does not depend on how the registry maps views.
  const bool wow = (how.View & kKeyWow64_32Key) != 0;
  const std::string classKey = std::string(wow ? "Wow6432Node\\" : "") + "CLSID\\{" + s + "}";
  struct Place {
    RootKey root;
    std::string path;
  };
  std::vector<Place> places;
  if (how.PerUserFirst) places.push_back({kHkeyCurrentUser, "Software\\Classes\\" + classKey});
  places.push_back({kHkeyClassesRoot, classKey});
  for (const Place& p : places) {
    TRegistry r;
    r.ExtraAccess = 0;
    r.SetAccess(kKeyAllAccess);
    r.RootKey = p.root;
    if (!r.OpenKeyReadOnly(p.path)) continue;
    for (const char* server : how.Servers) {
      std::string v = Trim(ReadStr(p.root, p.path + "\\" + server, "", 0));
      if (!v.empty()) return v;
    }
    if (how.FollowTreatAs) {
      const std::string other = Trim(ReadStr(p.root, p.path + "\\TreatAs", "", 0));
      // The answer for the other class is final even when empty; the remaining places are not
      // tried.
      if (!other.empty()) return LookUpCLSIDServer(other, how, depth + 1);
    }
  }
  return {};
}

std::string GetCLSIDServerPath(const std::string& id, uint32_t view) {
  TCLSIDLookup how;
  how.PerUserFirst = true;
  how.Servers = {"InprocServer32", "LocalServer32", "InprocServer"};
  how.View = view;
  return LookUpCLSIDServer(id, how);
}

std::string ExpandEnvStrings(const std::string& text) {
  std::string out;
  if (!DefaultPathEnv().ExpandEnvironment(text, &out)) return text;
  return Trim(out);
}

std::string LowerCaseName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    // A form recognised at '<' is copied unchanged. A plain '<' gives 0 and is handled like other
    // characters, so i advances in each round.
    const size_t form = name[i] == '<' ? NameCharFormAt(name, i, nullptr) : 0;
    if (form != 0) {
      out.append(name.substr(i, form));
      i += form;
    } else {
      out.push_back(AnsiLowerChar(name[i++]));
    }
  }
  return out;
}

std::string ExpandFolderMacros(const std::string& text) {
  return ExpandFolderMacrosIn(Ctx(0, RegistryExtraAccess), text);
}

std::string NormalizePath(const std::string& text) { return NormalizePathIn(Ctx(0, RegistryExtraAccess), text); }

std::string CutCommandArguments(const std::string& text) {
  return CutCommandArgumentsIn(Ctx(0, RegistryExtraAccess), text);
}

std::string StripLauncherPrefix(const std::string& text) {
  std::string s = text;
  if (s.size() <= 9 || s.find(' ') == std::string::npos) return s;
  static const char* kLaunchers[] = {"RUNDLL32.EXE ", "RUNDLL32 ", "CMD.EXE /C", "CMD.EXE ", "EXPLORER.EXE ",
                                     "EXPLORER "};
  // A match does not end the loop, so launchers stacked in list order all go: "rundll32.exe
  // cmd.exe /c a.exe" ends as "a.exe". "CMD.EXE /C" must stand before "CMD.EXE ", or the "/C"
  // would stay behind.
  for (const char* l : kLaunchers) {
    if (StartsText(l, s)) s = Trim(s.substr(std::char_traits<char>::length(l)));
  }
  return s;
}

// Goes from the most literal reading to the loosest and returns the first that exists. If none
// does, the last text worked out comes back, possibly with defaultExt added, so a non-empty result
// does not prove that there is a file.
std::string ResolveFileFromCommand(const std::string& text, const std::string& defaultExt, uint32_t view,
                                   uint32_t settingsView) {
  Ctx c(view & kKeyWow64_32Key, settingsView);
  std::string r = Trim(text);
  if (r.empty()) return {};
  r = ToViewSystemFolder(c, NormalizePathIn(c, RemoveQuotes(r)));
  if (c.env.FileExists(r)) return r;
  r = ToViewSystemFolder(c, CutCommandArgumentsIn(c, r));
  if (c.env.FileExists(r)) return r;
  bool hasDelimiter = false;
  for (char ch : r) hasDelimiter = hasDelimiter || IsDelimiter(ch);
  std::string bare = r;
  if (!hasDelimiter) {
    // With ".sys" as the default, "beep" becomes "beep.sys", while bare keeps "beep" for the first
    // Drivers candidate below.
    r += defaultExt;
    if (c.env.FileExists(r)) return r;
  } else {
    std::string p = r;
    // Each round cuts p at its last delimiter, so it gets shorter until none is left. For "C:\My
    // Tools\app -x" and ".exe", the piece " -x" is empty once cut at its blank, the default
    // extension takes its place, and "C:\My Tools\app.exe" is tried, first as a path and then on
    // the search path.
    for (;;) {
      size_t d = std::string::npos;
      for (size_t i = p.size(); i-- > 0;)
        if (IsDelimiter(p[i])) {
          d = i;
          break;
        }
      if (d == std::string::npos) break;
      std::string t = p.substr(d);
      p.erase(d);
      size_t blank = t.find(' ');
      if (blank != std::string::npos) t.erase(blank);
      if (t.empty()) t = defaultExt;
      std::string candidate = ToViewSystemFolder(c, p + t);
      if (c.env.FileExists(candidate)) return candidate;
      std::string searched = SearchIn(c, candidate, "");
      if (c.env.FileExists(searched)) return searched;
    }
  }
  r = Trim(r);
  std::string wow = c.env.SysWow64Folder();
  // The order decides which file wins when a name exists in several folders. The SysWOW64 entry is
  // tried in the native view too.
  std::string candidates[] = {
      hasDelimiter ? std::string() : c.sys + "Drivers\\" + Trim(bare),
      c.sys + r,
      c.win + r,
      c.sys + "Drivers\\" + r,
      wow.empty() ? std::string() : NormalizeFolderPath(wow) + r,
  };
  for (const std::string& f : candidates)
    if (!f.empty() && c.env.FileExists(f)) return f;
  return r;
}

std::string SystemImagePathToFile(const std::string& path, const std::string& windowsFolder) {
  auto drivePath = [](std::string_view p) { return p.size() >= 3 && p[1] == ':' && p[2] == '\\'; };
  const std::string_view p(path);
  if (p.starts_with("\\??\\") || p.starts_with("\\\\?\\")) {
    const std::string_view rest = p.substr(4);
    if (drivePath(rest)) return std::string(rest);
    if (rest.size() > 4 && StartsText("UNC\\", rest)) return "\\\\" + std::string(rest.substr(4));
    return path;
  }
  static constexpr std::string_view kRoot = "\\SystemRoot\\";
  if (!windowsFolder.empty() && StartsText(kRoot, p)) return windowsFolder + std::string(p.substr(kRoot.size()));
  return path;
}

std::string SearchFilePath(const std::string& name, const std::string& ext) {
  std::string found = DefaultPathEnv().SearchOnPath(name, ext);
  return found.empty() ? name : found;
}

std::string GetProgramFilesFolder() { return ProgramFilesFolderIn(RegistryExtraAccess); }

// A blank item is refused, so it cannot leave an empty place between separators. The item itself
// is appended untrimmed, and a list of blanks only gets no separator.
bool AppendToDelimitedList(std::string& list, const std::string& item, const std::string& separator) {
  if (Trim(item).empty()) return false;
  if (!Trim(list).empty()) list += separator;
  list += item;
  return true;
}

}  // namespace ytk
