// Reading a command text as Windows reads it, and judging folders by the machine's records.
#include "engine/autoruns/qRunResolver.h"

#include <algorithm>
#include <cstddef>

#include "core/system/qPathHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// A chain inside a chain inside a host program: deeper than this is no command Windows keeps.
constexpr int kMaxDepth = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasSeparator(const std::string& s) {
  for (char c : s)
    if (IsSep(c) || c == ':') return true;
  return false;
}

// "C:\x" or "\\server\share": a path that names its place whole.
bool IsAbsolute(const std::string& s) {
  return (s.size() >= 3 && s[1] == ':' && IsSep(s[2])) || (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1]));
}

std::string FileNamePart(const std::string& s) {
  size_t p = s.find_last_of("\\/:");
  return p == std::string::npos ? s : s.substr(p + 1);
}

bool HasExtension(const std::string& s) { return FileNamePart(s).find('.') != std::string::npos; }

std::string Lower(const std::string& s) { return AnsiLowerCase(s); }

// The program's name without folder and without ".exe", lower case: "cmd", "rundll32".
std::string HostName(const std::string& file) {
  std::string n = Lower(FileNamePart(file));
  if (EndsText(".exe", n)) n.resize(n.size() - 4);
  return n;
}

// One blank-separated word of a text, double quotes kept together; Pos moves past it.
std::string NextWord(const std::string& s, size_t& pos, bool keepQuotes = false) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  std::string w;
  bool quoted = false;
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      quoted = !quoted;
      if (keepQuotes) w += c;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    w += c;
  }
  return w;
}

std::string Rest(const std::string& s, size_t pos) { return Trim(pos < s.size() ? s.substr(pos) : std::string()); }

// The commands of a chain: & && | || outside double quotes, ^ escaping the next character, and
// line breaks, as the command processor splits them.
std::vector<std::string> SplitChain(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '^' && i + 1 < text.size()) {
      cur += text[++i];
      continue;
    }
    // "2>&1" names a handle, not a command
    if (!quoted && c == '&' && !cur.empty() && (cur.back() == '>' || cur.back() == '<')) {
      cur += c;
      continue;
    }
    if (!quoted && (c == '&' || c == '|' || c == '\r' || c == '\n')) {
      out.push_back(cur);
      cur.clear();
      if (i + 1 < text.size() && text[i + 1] == c) ++i;
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

// The command without its redirections (>file, >>file, 2>&1, <file): those name what it
// writes or reads, not what runs.
std::string WithoutRedirections(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '>' || c == '<')) {
      if (!out.empty() && out.back() >= '0' && out.back() <= '9' && (out.size() == 1 || IsBlank(out[out.size() - 2])))
        out.pop_back();
      while (i + 1 < text.size() && (text[i + 1] == '>' || text[i + 1] == '&')) ++i;
      size_t p = i + 1;
      NextWord(text, p);
      i = p - 1;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

bool IsInternalCommand(const std::string& word) {
  static const char* kInternal[] = {
      "echo",   "set",   "rem",  "cd",       "chdir",    "cls",   "title", "prompt", "pushd", "popd",   "path",
      "for",    "color", "ver",  "setlocal", "endlocal", "goto",  "shift", "exit",   "break", "verify", "vol",
      "type",   "dir",   "md",   "mkdir",    "rd",       "rmdir", "del",   "erase",  "copy",  "move",   "ren",
      "rename", "date",  "time", "mklink",   "assoc",    "ftype", "pause", "echo.",  "::"};
  std::string w = Lower(word);
  for (const char* k : kInternal)
    if (w == k) return true;
  return w.rfind("echo.", 0) == 0 || w.rfind("rem ", 0) == 0 || w.rfind("::", 0) == 0;
}

class TResolver {
 public:
  explicit TResolver(IRunMachine& m) : m_(m) {}

  TRunResolution Run(const std::string& command) {
    Chain(ExpandLikeWindows(command, m_), 0, true);
    return std::move(r_);
  }

 private:
  void Add(const std::string& file) {
    std::string f = Trim(file);
    if (f.empty()) return;
    f = CanonicalPath(f, &m_);
    if (f.empty()) return;
    for (const std::string& have : r_.Files)
      if (SameText(have, f)) return;
    r_.Files.push_back(f);
  }

  bool Exists(const std::string& p) { return !p.empty() && m_.IsFile(CanonicalPath(p, nullptr)); }

  // The file a name stands for: as written, with ".exe" added when it has no extension, and a
  // bare name in the system's folders, App Paths and the search path. Empty when none exists.
  std::string Find(const std::string& name) {
    std::string n = Trim(name);
    if (n.empty()) return {};
    const bool bare = !HasSeparator(n);
    std::vector<std::string> forms = {n};
    if (!HasExtension(n)) forms.push_back(n + ".exe");
    if (!bare) {
      for (const std::string& f : forms)
        if (Exists(f)) return f;
      return {};
    }
    std::vector<std::string> folders = {m_.SystemFolder(), m_.WindowsFolder()};
    for (const std::string& f : forms)
      for (const std::string& d : folders)
        if (!d.empty() && Exists(d + "\\" + f)) return d + "\\" + f;
    for (const std::string& f : forms) {
      std::string a = Trim(m_.AppPath(f));
      if (a.size() > 1 && a.front() == '"' && a.back() == '"') a = a.substr(1, a.size() - 2);
      if (!a.empty()) return ExpandLikeWindows(a, m_);
    }
    for (const std::string& f : forms)
      for (const std::string& d : m_.SearchFolders())
        if (!Trim(d).empty() && Exists(NormalizeFolder(d) + f)) return NormalizeFolder(d) + f;
    return {};
  }

  static std::string NormalizeFolder(const std::string& d) {
    std::string s = Trim(d);
    if (!s.empty() && !IsSep(s.back())) s += '\\';
    return s;
  }

  // A file handed to a host program: found where it is, else kept as written.
  void AddGiven(const std::string& name) {
    std::string n = Trim(name);
    if (n.size() > 1 && (n.front() == '\'' || n.front() == '"') && n.back() == n.front()) n = n.substr(1, n.size() - 2);
    if (n.empty()) return;
    std::string found = Find(n);
    Add(found.empty() ? n : found);
  }

  void Chain(const std::string& text, int depth, bool top) {
    if (depth > kMaxDepth) return;
    bool first = top;
    for (const std::string& c : SplitChain(text)) {
      One(c, depth, first);
      first = false;
    }
  }

  void One(const std::string& command, int depth, bool top) {
    if (depth > kMaxDepth) return;
    std::string s = Trim(WithoutRedirections(command));
    while (!s.empty() && (s.front() == '@' || s.front() == '(')) s = Trim(s.substr(1));
    while (!s.empty() && s.back() == ')') s = Trim(s.substr(0, s.size() - 1));
    if (s.empty()) return;
    std::string program, rest;
    if (s.front() == '"') {
      size_t q = s.find('"', 1);
      if (q == std::string::npos) q = s.size();
      program = s.substr(1, q - 1);
      rest = Rest(s, q + 1);
      std::string found = Find(program);
      if (!found.empty()) program = found;
    } else {
      size_t p = 0;
      std::string word = NextWord(s, p, true);
      if (Builtin(word, Rest(s, p), depth)) return;
      program = Unquoted(s, rest, top);
    }
    if (program.empty()) return;
    Add(program);
    Host(program, rest, depth);
  }

  // The command processor's own words that run what follows them; true when Word is one of its
  // commands (which run nothing else).
  bool Builtin(const std::string& word, const std::string& rest, int depth) {
    const std::string w = Lower(word);
    if (w == "call") {
      One(rest, depth + 1, false);
      return true;
    }
    if (w == "start") {
      std::string s = rest;
      size_t p = 0;
      // A first part in quotes is the window's title; switches follow, /D with its folder.
      if (!s.empty() && s.front() == '"') {
        NextWord(s, p);
        s = Rest(s, p);
        p = 0;
      }
      for (;;) {
        size_t q = p;
        std::string sw = NextWord(s, q);
        if (sw.empty() || sw[0] != '/') break;
        p = q;
        if (SameText(sw, "/d")) NextWord(s, p);
      }
      One(Rest(s, p), depth + 1, false);
      return true;
    }
    if (w == "if") {
      size_t p = 0;
      std::string a = NextWord(rest, p);
      if (SameText(a, "/i")) a = NextWord(rest, p);
      if (SameText(a, "not")) a = NextWord(rest, p);
      if (SameText(a, "exist") || SameText(a, "errorlevel") || SameText(a, "defined") || SameText(a, "cmdextversion")) {
        NextWord(rest, p);
      } else if (a.find("==") == std::string::npos) {
        // "a" == "b" written with blanks
        std::string op = NextWord(rest, p);
        if (op == "==" || SameText(op, "equ") || SameText(op, "neq") || SameText(op, "lss") || SameText(op, "leq") ||
            SameText(op, "gtr") || SameText(op, "geq"))
          NextWord(rest, p);
      } else if (a.size() >= 2 && a.compare(a.size() - 2, 2, "==") == 0) {
        NextWord(rest, p);
      }
      std::string then = Rest(rest, p);
      size_t e = Lower(then).find(" else ");
      if (e != std::string::npos) {
        One(then.substr(e + 6), depth + 1, false);
        then = then.substr(0, e);
      }
      One(then, depth + 1, false);
      return true;
    }
    return IsInternalCommand(word);
  }

  // CreateProcess's reading of an unquoted line: the first blank-separated beginning that names
  // an existing file. When none does, the first beginning with a program's extension (or the
  // first word) is what it would try, named as a path all the same.
  std::string Unquoted(const std::string& s, std::string& rest, bool top) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < s.size(); ++i)
      if (IsBlank(s[i]) && i > 0 && !IsBlank(s[i - 1])) ends.push_back(i);
    ends.push_back(s.size());
    std::string chosen;
    size_t chosenEnd = s.size();
    for (size_t e : ends) {
      const std::string cand = s.substr(0, e);
      if (cand.find('"') != std::string::npos) break;
      if (!HasSeparator(cand) && e != ends.front()) break;
      std::string found = Find(cand);
      if (!found.empty()) {
        chosen = found;
        chosenEnd = e;
        break;
      }
    }
    if (chosen.empty()) {
      static const char* kExts[] = {".exe", ".com", ".bat", ".cmd", ".dll", ".scr", ".pif", ".vbs", ".js"};
      for (size_t e : ends) {
        const std::string cand = Lower(s.substr(0, e));
        bool ext = false;
        for (const char* x : kExts) ext = ext || EndsText(x, cand) || EndsText(std::string(x) + ",", cand);
        if (ext) {
          chosen = s.substr(0, e);
          chosenEnd = e;
          break;
        }
      }
    }
    if (chosen.empty()) {
      chosenEnd = ends.front();
      chosen = s.substr(0, chosenEnd);
    }
    rest = Rest(s, chosenEnd);
    if (top && chosenEnd < s.size() && HasSeparator(s)) {
      const std::string whole = Trim(s);
      if (Exists(whole) && !SameText(CanonicalPath(whole, &m_), CanonicalPath(chosen, &m_)))
        r_.WholeText = CanonicalPath(whole, &m_);
    }
    return chosen;
  }

  // The files a system host program is given.
  void Host(const std::string& program, const std::string& rest, int depth) {
    const std::string h = HostName(program);
    size_t p = 0;
    if (h == "cmd") {
      for (;;) {
        size_t q = p;
        std::string sw = NextWord(rest, q, true);
        if (sw.empty()) return;
        if (sw[0] != '/') {
          // Anything but a switch: cmd runs nothing from it
          return;
        }
        p = q;
        const std::string l = Lower(sw);
        if (l.rfind("/c", 0) == 0 || l.rfind("/k", 0) == 0) {
          std::string inner = (sw.size() > 2 ? sw.substr(2) + " " : std::string()) + Rest(rest, p);
          inner = Trim(inner);
          // cmd keeps a line's quotes only when it holds two around an existing program and
          // nothing special; otherwise it takes off the first and the last.
          if (inner.size() > 1 && inner.front() == '"') {
            const size_t close = inner.find('"', 1);
            const bool keep = std::count(inner.begin(), inner.end(), '"') == 2 && close != std::string::npos &&
                              inner.find_first_of("&<>()@^|") == std::string::npos &&
                              Exists(inner.substr(1, close - 1));
            const size_t last = inner.rfind('"');
            if (!keep && last > 0) inner = inner.substr(1, last - 1) + inner.substr(last + 1);
          }
          Chain(inner, depth + 1, false);
          return;
        }
      }
    }
    if (h == "conhost") {
      for (;;) {
        size_t q = p;
        std::string sw = NextWord(rest, q);
        if (sw.empty()) return;
        if (sw[0] != '-' && Lower(sw).rfind("0x", 0) != 0) break;
        p = q;
      }
      Chain(Rest(rest, p), depth + 1, false);
      return;
    }
    if (h == "rundll32") {
      std::string a = Trim(rest);
      if (!a.empty() && a.front() == '"') {
        size_t q = a.find('"', 1);
        AddGiven(a.substr(1, q == std::string::npos ? std::string::npos : q - 1));
      } else {
        size_t c = a.find(',');
        AddGiven(Trim(a.substr(0, c)));
      }
      return;
    }
    if (h == "regsvr32") {
      for (;;) {
        std::string w = NextWord(rest, p);
        if (w.empty()) return;
        if (w[0] == '/' || w[0] == '-') continue;
        AddGiven(w);
      }
    }
    if (h == "mshta") {
      std::string w = NextWord(rest, p);
      const std::string l = Lower(w);
      if (l.rfind("file://", 0) == 0) {
        std::string f = w.substr(7);
        while (!f.empty() && IsSep(f[0]) && !(f.size() > 2 && f[2] == ':')) f.erase(0, 1);
        if (!f.empty() && IsSep(f[0])) f.erase(0, 1);
        AddGiven(f);
      } else if (l.find(':') == std::string::npos || IsAbsolute(w)) {
        AddGiven(w);
      }
      return;
    }
    if (h == "wscript" || h == "cscript") {
      for (;;) {
        std::string w = NextWord(rest, p);
        if (w.empty()) return;
        if (w.rfind("//", 0) == 0) continue;
        AddGiven(w);
        return;
      }
    }
    if (h == "powershell" || h == "pwsh") {
      static const char* kValued[] = {"-executionpolicy",
                                      "-ep",
                                      "-ex",
                                      "-windowstyle",
                                      "-w",
                                      "-version",
                                      "-v",
                                      "-configurationname",
                                      "-inputformat",
                                      "-outputformat",
                                      "-psconsolefile",
                                      "-encodedcommand",
                                      "-enc",
                                      "-e",
                                      "-ec",
                                      "-workingdirectory",
                                      "-wd"};
      for (;;) {
        size_t q = p;
        std::string w = NextWord(rest, q);
        if (w.empty()) return;
        const std::string l = Lower(w);
        if (l == "-file" || l == "-f" || l == "-fi" || l == "-fil") {
          AddGiven(NextWord(rest, q));
          return;
        }
        if (l == "-command" || l == "-c" || l == "-co" || l == "-com") {
          PowerShellCommand(Rest(rest, q));
          return;
        }
        if (l[0] == '-' || l[0] == '/') {
          p = q;
          for (const char* v : kValued)
            if (l == v) NextWord(rest, p);
          continue;
        }
        // Without a switch before it, the rest is a command (a file for pwsh).
        PowerShellCommand(Rest(rest, p));
        return;
      }
    }
    if (h == "explorer") {
      for (;;) {
        std::string w = NextWord(rest, p);
        if (w.empty()) return;
        size_t c = w.find_last_of(',');
        if (w[0] == '/' && c != std::string::npos) w = w.substr(c + 1);
        if (IsAbsolute(Trim(w))) AddGiven(w);
      }
    }
    if (h == "doskey") {
      for (;;) {
        std::string w = NextWord(rest, p);
        if (w.empty()) return;
        if (StartsText("/macrofile=", w)) AddGiven(w.substr(11));
      }
    }
  }

  // A script or program the text of a -Command starts: its first part after & or . when it is
  // a path.
  void PowerShellCommand(const std::string& text) {
    std::string s = Trim(text);
    if (s.size() > 1 && s.front() == '"' && s.back() == '"') s = Trim(s.substr(1, s.size() - 2));
    while (!s.empty() && (s.front() == '&' || s.front() == '.') && s.size() > 1 && IsBlank(s[1])) s = Trim(s.substr(1));
    std::string first;
    if (!s.empty() && (s.front() == '\'' || s.front() == '"')) {
      size_t q = s.find(s.front(), 1);
      first = s.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    } else {
      size_t e = 0;
      while (e < s.size() && !IsBlank(s[e]) && s[e] != ';') ++e;
      first = s.substr(0, e);
    }
    if (IsAbsolute(first)) AddGiven(first);
  }

  IRunMachine& m_;
  TRunResolution r_;
};

}  // namespace

std::string ExpandLikeWindows(const std::string& text, IRunMachine& m) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t e = text.find('%', i + 1);
    if (e == std::string::npos) {
      out += text.substr(i);
      break;
    }
    const std::string name = text.substr(i + 1, e - i - 1);
    std::string v;
    bool have = !name.empty() && m.Variable(name, &v);
    if (!have && (SameText(name, "SystemRoot") || SameText(name, "windir"))) {
      v = m.WindowsFolder();
      have = !v.empty();
    }
    if (have) {
      out += v;
      i = e + 1;
    } else {
      // Not a variable: the first % stays and the second may open one.
      out += '%';
      ++i;
    }
  }
  return out;
}

namespace {

std::string CanonicalOnce(const std::string& path) {
  std::string s = Trim(path);
  if (s.size() > 1 && s.front() == '"' && s.back() == '"') s = Trim(s.substr(1, s.size() - 2));
  for (char& c : s)
    if (c == '/') c = '\\';
  bool unc = false;
  if (StartsText("\\\\?\\UNC\\", s) || StartsText("\\??\\UNC\\", s)) {
    s = s.substr(8);
    unc = true;
  } else if (StartsText("\\\\?\\", s) || StartsText("\\??\\", s) || StartsText("\\\\.\\", s)) {
    s = s.substr(4);
  } else if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    s = s.substr(2);
    unc = true;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  const bool rooted = !unc && !s.empty() && s[0] == '\\';
  while (i <= s.size()) {
    size_t e = s.find('\\', i);
    if (e == std::string::npos) e = s.size();
    std::string part = s.substr(i, e - i);
    i = e + 1;
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      // Never above a drive or a share.
      if (parts.size() > (unc ? 2u : 1u) ||
          (parts.size() == 1 && !(parts[0].size() == 2 && parts[0][1] == ':') && !unc))
        parts.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    parts.push_back(part);
  }
  std::string out = unc ? "\\\\" : (rooted ? "\\" : "");
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  if (out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

}  // namespace

std::string CanonicalPath(const std::string& path, IRunMachine* m) {
  // A spelling that hides another behind it (quotes or blanks left at the ends once its parts
  // go) is read again, as often as it changes.
  std::string out = CanonicalOnce(path);
  for (int i = 0; i < 8; ++i) {
    const std::string next = CanonicalOnce(out);
    if (next == out) break;
    out = next;
  }
  if (m && IsAbsolute(out)) out = m->LongName(out);
  return out;
}

TRecordedFolders RecordedFolders(const std::string& windowsFolder) {
  TRecordedFolders r;
  const std::string drive = windowsFolder.size() >= 2 && windowsFolder[1] == ':' ? windowsFolder.substr(0, 2) : "C:";
  const std::string profileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  // Only the machine's own values stand in: the user's variables steer nothing here.
  auto expand = [&](std::string v) {
    const std::pair<const char*, std::string> known[] = {
        {"%SystemDrive%", drive}, {"%SystemRoot%", windowsFolder}, {"%windir%", windowsFolder}};
    for (const auto& [name, value] : known) {
      if (value.empty()) continue;
      for (size_t at = Lower(v).find(Lower(name)); at != std::string::npos; at = Lower(v).find(Lower(name)))
        v.replace(at, std::char_traits<char>::length(name), value);
    }
    return Trim(v);
  };
  auto read = [&](const std::string& key, const std::string& name, const std::string& def) {
    std::string v = expand(RegReadString(kHkeyLocalMachine, key, name));
    return v.empty() || v.find('%') != std::string::npos ? def : v;
  };
  const std::string profiles = read(profileList, "ProfilesDirectory", drive + "\\Users");
  const std::string data = read(profileList, "ProgramData", drive + "\\ProgramData");
  r.User = {profiles, read(profileList, "Public", profiles + "\\Public"), data};
  try {
    TRegistry reg;
    reg.RootKey = kHkeyLocalMachine;
    if (reg.OpenKeyReadOnly(profileList)) {
      std::vector<std::string> sids;
      reg.GetKeyNames(sids);
      for (const std::string& sid : sids) {
        const std::string image =
            expand(RegReadString(kHkeyLocalMachine, profileList + "\\" + sid, "ProfileImagePath"));
        // The system's own accounts keep their profiles inside the Windows folder.
        if (!image.empty() && image.find('%') == std::string::npos && !PathIsUnder(image, windowsFolder))
          r.User.push_back(image);
      }
    }
  } catch (const std::exception&) {}
  const std::string env = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const std::string winTemp = windowsFolder.empty() ? std::string() : windowsFolder + "\\Temp";
  r.User.push_back(read(env, "TEMP", winTemp));
  r.User.push_back(read(env, "TMP", winTemp));
  r.SystemParts = {data + "\\Microsoft"};
  const std::string cv = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  r.Closed = {windowsFolder,
              read(cv, "ProgramFilesDir", drive + "\\Program Files"),
              read(cv, "ProgramFilesDir (x86)", drive + "\\Program Files (x86)"),
              read(cv, "ProgramW6432Dir", ""),
              data,
              profiles};
  if (!windowsFolder.empty()) r.Closed.push_back(windowsFolder + "\\system32");
  return r;
}

TRunResolution ResolveRun(const std::string& command, IRunMachine& m) { return TResolver(m).Run(command); }

bool PathIsUnder(const std::string& path, const std::string& folder) {
  std::string p = AnsiLowerCase(CanonicalPath(path, nullptr));
  std::string f = AnsiLowerCase(CanonicalPath(folder, nullptr));
  if (f.size() < 3 && !(f.size() == 2 && f[1] == ':')) return false;
  if (p == f) return true;
  if (!f.empty() && f.back() != '\\') f += '\\';
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

bool IsUserWritableFolder(const std::string& path, IRunMachine& m) {
  const std::string p = CanonicalPath(ExpandLikeWindows(path, m), &m);
  if (!IsAbsolute(p)) return false;
  const std::vector<std::string> closed = m.ClosedFolders();
  auto isClosed = [&](const std::string& f) {
    // A drive's root, the Windows folder and the program folders themselves.
    if (f.size() <= 3 || (f.size() >= 2 && f[0] == '\\' && std::count(f.begin() + 2, f.end(), '\\') <= 1)) return true;
    for (const std::string& c : closed)
      if (!Trim(c).empty() && SameText(CanonicalPath(c, nullptr), f)) return true;
    return false;
  };
  if (isClosed(p)) return false;
  bool systemPart = false;
  for (const std::string& s : m.SystemParts()) systemPart = systemPart || (!Trim(s).empty() && PathIsUnder(p, s));
  std::vector<std::string> users = m.UserFolders();
  if (!systemPart)
    for (const std::string& u : users)
      if (!Trim(u).empty() && PathIsUnder(p, u)) return true;
  // By owner and list: the file itself, then the nearest existing folder, up to a folder that
  // is never a user's. A closed file in an open folder is still the user's to replace.
  std::string cur = p;
  bool folder = m.IsFolder(p);
  for (int guard = 0; guard < 64; ++guard) {
    if (isClosed(cur)) return false;
    bool userRoot = false;
    for (const std::string& u : users) userRoot = userRoot || SameText(CanonicalPath(u, nullptr), cur);
    const int open = m.OpenToUsers(cur);
    if (open == 1) return true;
    if (folder && (open == 0 || open == -1)) return false;
    if (userRoot) return false;
    size_t slash = cur.find_last_of('\\');
    if (slash == std::string::npos) return false;
    cur = cur.substr(0, slash);
    if (cur.size() == 2 && cur[1] == ':') cur += '\\';
    folder = true;
  }
  return false;
}

}  // namespace ytk
