// Splicing of the shared script code.
#include "ScriptSplice.h"

#include <set>
#include <sstream>

namespace ytkdb {

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Letters, digits and "_" only, so no "/" or "." gets into the path that a reader builds from the
// name.
bool ValidName(const std::string& n) {
  if (n.empty()) return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Depth bounds a chain of shared files using each other; once-only use already ends a cycle.
bool Splice(const std::string& source, const SharedCodeReader& read, std::set<std::string>& used, int depth,
            std::string& out, std::string* error) {
  std::istringstream in(source);
  std::string line;
  int n = 0;
  bool first = true;
  while (std::getline(in, line)) {
    ++n;
    // The trimmed copy only serves to recognise a directive; other lines are copied with their
    // blanks.
    const std::string t = Trimmed(line);
    if (t.rfind("{$USE", 0) != 0 && t.rfind("{$use", 0) != 0) {
      // The line break goes before each piece except the first, so a skipped directive leaves no
      // empty line.
      if (!first) out += '\n';
      out += line;
      first = false;
      continue;
    }
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(n) + ": " + why;
      return false;
    };
    if (t.size() < 7 || t.back() != '}' || (t[5] != ' ' && t[5] != '\t'))
      return fail("a shared-code line reads {$USE NAME}: " + t);
    // For "{$USE locked}", 13 characters long, this takes 6 characters from index 6: "locked".
    const std::string name = Trimmed(t.substr(6, t.size() - 7));
    if (!ValidName(name)) return fail("shared-code name \"" + name + "\" is not lower-case letters, digits and _");
    if (used.count(name)) continue;
    // The script itself is depth 0, so a chain may hold nine shared files.
    if (depth > 8) return fail("shared code " + name + " is used too deep inside other shared code");
    // Marked before the file is read, so a file that uses itself, directly or through others,
    // finds its name taken.
    used.insert(name);
    std::string text, why, spliced;
    if (!read(name, text, &why)) return fail("{$USE " + name + "}: " + why);
    if (!Splice(text, read, used, depth + 1, spliced, &why)) return fail("in shared code " + name + ", " + why);
    if (!first) out += '\n';
    out += spliced;
    first = false;
  }
  // getline swallows the final line break, so it is put back here.
  if (!source.empty() && source.back() == '\n') out += '\n';
  return true;
}

}  // namespace

bool SpliceSharedCode(const std::string& source, const SharedCodeReader& read, std::string& out, std::string* error) {
  out.clear();
  std::set<std::string> used;
  return Splice(source, read, used, 0, out, error);
}

}  // namespace ytkdb
