// The choice of how a document is opened for the technician.
#include "core/system/qDocumentOpen.h"

#include "core/text/qText.h"

namespace ytk {

namespace {

const std::string* CommandOf(const TFileClassView& view, const std::string& verb) {
  if (verb.empty()) return nullptr;
  for (const auto& [v, command] : view.Commands)
    if (SameText(v, verb) && !Trim(command).empty()) return &command;
  return nullptr;
}

bool IsVariableChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '(' || c == ')';
}

// The machine's variables put in; false for one it does not know. "%1", "%L", "%*" and the other
// placeholders of a shell command are left for the arguments.
bool ExpandMachineVariables(const std::string& text, const TDocumentOpenFacts& facts, std::string* out,
                            std::string* unknown) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      out->push_back(text[i++]);
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && IsVariableChar(text[end])) ++end;
    if (end >= text.size() || text[end] != '%' || end - i - 1 < 2) {
      out->push_back(text[i++]);
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    const std::string* value = nullptr;
    for (const auto& [n, v] : facts.MachineVariables)
      if (SameText(n, name)) value = &v;
    if (!value) {
      *unknown = name;
      return false;
    }
    *out += *value;
    i = end + 1;
  }
  return true;
}

bool IsFullPath(const std::string& p) {
  return p.size() >= 3 && ((p[1] == ':' && p[2] == '\\') || (p[0] == '\\' && p[1] == '\\'));
}

// The program a command starts, as Windows reads the command: quoted, or the shortest run of
// words that names an existing file (with ".exe" added where it has none).
bool SplitProgram(const std::string& command, const TDocumentOpenFacts& facts, std::string* program,
                  std::string* rest) {
  auto exists = [&](const std::string& f) { return facts.FileExists && facts.FileExists(f); };
  auto found = [&](std::string candidate) {
    if (!IsFullPath(candidate)) {
      if (candidate.find_first_of("\\/:") != std::string::npos || facts.SystemFolder.empty()) return std::string();
      candidate = facts.SystemFolder + candidate;
    }
    if (exists(candidate)) return candidate;
    if (exists(candidate + ".exe")) return candidate + ".exe";
    return std::string();
  };
  const std::string c = TrimLeft(command);
  if (!c.empty() && c[0] == '"') {
    const size_t close = c.find('"', 1);
    if (close == std::string::npos) return false;
    *program = found(c.substr(1, close - 1));
    *rest = c.substr(close + 1);
    return !program->empty();
  }
  for (size_t at = c.find(' ');; at = c.find(' ', at + 1)) {
    const std::string candidate = c.substr(0, at);
    *program = found(candidate);
    if (!program->empty()) {
      *rest = at == std::string::npos ? std::string() : c.substr(at);
      return true;
    }
    if (at == std::string::npos) return false;
  }
}

// The arguments with the document put in for "%1" and "%L" (quoted unless the command quotes
// it), "%%" as "%", the other placeholders dropped; the document after them when none names it.
std::string Arguments(const std::string& rest, const std::string& document) {
  std::string out;
  bool named = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%' || i + 1 >= rest.size()) {
      out.push_back(rest[i]);
      continue;
    }
    const char p = rest[++i];
    if (p == '%') {
      out.push_back('%');
    } else if (p == '1' || p == 'L' || p == 'l') {
      const bool quoted = i >= 2 && rest[i - 2] == '"';
      out += quoted ? document : "\"" + document + "\"";
      named = true;
    }
  }
  if (!named) out += " \"" + document + "\"";
  return out;
}

}  // namespace

TDocumentOpening ChooseDocumentOpening(const std::string& document, const std::string& verb,
                                       const TDocumentOpenFacts& facts) {
  TDocumentOpening r;
  if (facts.DesktopShell) {
    r.Way = TDocumentOpenWay::kDesktopShell;
    return r;
  }
  const TFileClassView& m = facts.Machine;
  if (Trim(m.ProgId).empty()) {
    r.Reason = "the machine's classes name no class for it";
    return r;
  }
  const std::string* command = nullptr;
  for (const std::string& v : {verb, m.DefaultVerb, std::string("open")}) {
    if ((command = CommandOf(m, v)) != nullptr) {
      r.Verb = v;
      break;
    }
  }
  if (!command) {
    r.Reason = "the machine's class " + m.ProgId + " has no command";
    return r;
  }
  std::string expanded, unknown, program, rest;
  if (!ExpandMachineVariables(*command, facts, &expanded, &unknown)) {
    r.Reason = "the machine's command holds the variable " + unknown + ", which the user's environment may set";
    return r;
  }
  if (!SplitProgram(expanded, facts, &program, &rest)) {
    r.Reason = "the machine's command names no program that exists: " + expanded;
    return r;
  }
  r.Way = TDocumentOpenWay::kMachineProgram;
  r.Program = program;
  r.CommandLine = "\"" + program + "\"" + Arguments(rest, document);
  return r;
}

}  // namespace ytk
