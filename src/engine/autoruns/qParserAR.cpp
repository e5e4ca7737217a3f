// Autostart texts to files.
#include "engine/autoruns/qParserAR.h"

#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qContainer.h"

namespace ytk {

namespace {

// A network path from the registry is never probed: that would connect to a host the registry
// names, with the user's credentials. It counts as not existing.
bool IsNetworkPath(const std::string& s) {
  return s.size() >= 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/');
}

bool IsFile(const std::string& s) {
  if (s.empty() || IsNetworkPath(s)) return false;
  return DefaultPathEnv().FileExists(s);
}

bool IsDir(const std::string& s) {
  if (s.empty() || IsNetworkPath(s)) return false;
  return DefaultPathEnv().DirectoryExists(s);
}

// One left-to-right pass; what was put in is not searched again.
std::string ReplacePass(const std::string& text, const std::string& pattern, const std::string& replacement,
                        bool ignoreCase) {
  if (pattern.empty()) return text;
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t p = ignoreCase ? PosText(pattern, text, from) : PosStr(pattern, text, from);
    if (p == std::string::npos) break;
    out.append(text, from, p - from);
    out += replacement;
    from = p + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

bool ReadText16(ByteView body, uint64_t& pos, std::string& text) {
  uint16_t len;
  if (!body.U16(pos, &len)) return false;
  if (!body.Need(pos + 2, len) && len != 0) return false;
  text = body.Str(pos + 2, len);
  pos += 2 + static_cast<uint64_t>(len);
  return true;
}

}  // namespace

bool ReadParserRules(ByteView body, int32_t count, std::vector<TParserARRule>& rules) {
  if (count < 0) return false;
  uint64_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    TParserARRule r;
    uint16_t cls;
    if (!body.U16(pos, &r.Kind) || !body.U16(pos + 2, &cls)) return false;
    r.ClassNo = static_cast<int16_t>(cls);
    pos += 4;
    if (!ReadText16(body, pos, r.Pattern) || !ReadText16(body, pos, r.Replacement)) return false;
    rules.push_back(std::move(r));
  }
  return true;
}

bool WriteParserRules(const std::vector<TParserARRule>& rules, std::string& body, std::string* error) {
  body.clear();
  for (const TParserARRule& r : rules) {
    if (r.Pattern.size() > 0xFFFF || r.Replacement.size() > 0xFFFF) {
      if (error) *error = "rule \"" + r.Pattern.substr(0, 40) + "\": pattern and replacement take at most 65535 bytes";
      return false;
    }
    PutU16(body, r.Kind);
    PutU16(body, static_cast<uint16_t>(r.ClassNo));
    PutU16(body, static_cast<uint16_t>(r.Pattern.size()));
    body += r.Pattern;
    PutU16(body, static_cast<uint16_t>(r.Replacement.size()));
    body += r.Replacement;
  }
  return true;
}

bool TParserAR::LoadBase() {
  Rules.clear();
  return LoadRuleFile(BasePath + "par.ytk", true);
}

bool TParserAR::LoadRuleFile(const std::string& fileName, bool withDate) {
  std::string stream;
  TBaseHeader h;
  switch (LoadBaseFile(fileName, BaseRowGroup(fileName), stream, &h)) {
    case TBaseLoad::kOk:
      break;
    case TBaseLoad::kMissing:
      AddLoadError(ErrorText, BaseMissingText(fileName));
      return false;
    case TBaseLoad::kDamaged:
      AddLoadError(ErrorText, BaseDamagedText(fileName));
      return false;
    case TBaseLoad::kNotBase:
      return false;
  }
  if (!BaseVersionAccepted(Real48ToDouble(h.MinVersion))) {
    AddLoadError(ErrorText, BaseTooNewText(fileName));
    return false;
  }
  if (withDate) BaseDate = h.Date;
  size_t first = Rules.size();
  ByteView body = ByteView(stream).Sub(kBaseHeaderSize, stream.size() - kBaseHeaderSize);
  bool complete = ReadParserRules(body, h.RecordCount, Rules);
  for (size_t i = first; i < Rules.size(); ++i) {
    TParserARRule& r = Rules[i];
    if (r.Kind == kParRulePrefix || r.Kind == kParRuleSuffix) r.Pattern = AnsiLowerCase(r.Pattern);
    if (!r.Replacement.empty() && r.Replacement[0] == '#') r.Replacement = ExpandFolderMacros(r.Replacement.substr(1));
  }
  // The checksum held, so a short body is the builder's fault; the rules read before it stay.
  if (!complete) {
    AddLoadError(ErrorText, BaseDamagedText(fileName));
    return false;
  }
  return true;
}

void TParserAR::ParseCommandLine(const std::string& text, bool first) { Parse(text, first, 0); }

std::string TParserAR::Classify(const std::string& text) {
  std::string t = Trim(text);
  for (const TParserARRule& r : Rules) {
    if (r.Kind != kParRuleClass) continue;
    std::vector<std::string> masks;
    for (const std::string& line : SplitText(ReplacePass(r.Pattern, "\r", "", false), "\n")) {
      std::string m = Trim(line);
      if (!m.empty()) masks.push_back(m);
    }
    if (MatchesMaskList(t, masks)) {
      ClassResult = r.ClassNo;
      break;
    }
  }
  return t;
}

std::string TParserAR::ApplyTextRules(std::string t) const {
  for (int round = 0; round < kMaxParRuleRounds; ++round) {
    t = Trim(t);
    std::string lower = AnsiLowerCase(t);
    const TParserARRule* hit = nullptr;
    for (const TParserARRule& r : Rules)
      if (r.Kind == kParRulePrefix && !r.Pattern.empty() && lower.compare(0, r.Pattern.size(), r.Pattern) == 0) {
        hit = &r;
        break;
      }
    if (!hit) break;
    t = Trim(hit->Replacement + t.substr(hit->Pattern.size()));
  }
  for (int round = 0; round < kMaxParRuleRounds; ++round) {
    t = Trim(t);
    std::string lower = AnsiLowerCase(t);
    const TParserARRule* hit = nullptr;
    for (const TParserARRule& r : Rules)
      if (r.Kind == kParRuleSuffix && !r.Pattern.empty() && lower.size() >= r.Pattern.size() &&
          lower.compare(lower.size() - r.Pattern.size(), r.Pattern.size(), r.Pattern) == 0) {
        hit = &r;
        break;
      }
    if (!hit) break;
    t = Trim(t.substr(0, t.size() - hit->Pattern.size()) + hit->Replacement);
  }

  bool network = t.size() >= 2 && ((t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/'));
  if (network) t.erase(0, 2);
  t = ReplacePass(t, "\\\\", "\\", false);
  t = ReplacePass(t, "//", "\\", false);
  t = ReplacePass(t, "\\/", "\\", false);
  // A slash after a blank starts a switch.
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] == '/' && t[i - 1] != ' ') t[i] = '\\';
  if (network) t = "\\\\" + t;

  t = Trim(t);
  for (const TParserARRule& r : Rules)
    if (r.Kind == kParRuleReplace) t = ReplacePass(t, r.Pattern, r.Replacement, true);
  return t;
}

void TParserAR::Parse(std::string t, bool first, int depth) {
  if (depth > kMaxParseDepth) {
    AddToDebugLog("ParserAR: parts nested too deep, rest ignored: " + t);
    return;
  }
  if (first) {
    ClassResult = 0;
    Results.clear();
    t = Classify(t);
    if (ClassResult > 0) Results.push_back({t, ClassResult});
    for (char& c : t)
      if (c == '\t') c = ' ';
  }
  t = ApplyTextRules(t);
  if (t.find('%') != std::string::npos) t = ExpandEnvStrings(t);
  if (IsFile(t)) {
    AddResult(t);
    return;
  }

  for (size_t q1; (q1 = t.find('"')) != std::string::npos;) {
    size_t q2 = t.find('"', q1 + 1);
    if (q2 == std::string::npos) {
      t.erase(q1, 1);
    } else {
      AddResult(t.substr(q1 + 1, q2 - q1 - 1));
      t.erase(q1, q2 - q1 + 1);
    }
  }
  t = ReplacePass(t, "  ", " ", false);
  if (IsFile(t)) {
    AddResult(t);
    return;
  }

  // A blank is inside a path when the text up to the next backslash after it is a folder.
  size_t from = 0;
  for (;;) {
    size_t b = t.find(' ', from);
    if (b == std::string::npos) break;
    size_t s = t.find('\\', b + 1);
    if (s != std::string::npos && IsDir(t.substr(0, s + 1))) {
      from = s;
      continue;
    }
    Parse(t.substr(0, b), false, depth + 1);
    t.erase(0, b + 1);
    from = 0;
  }
  if (!Trim(t).empty()) ParseRest(t);
}

void TParserAR::ParseRest(std::string t) {
  t = Trim(t);
  if (t.empty()) return;
  if (IsFile(t)) {
    AddResult(t);
    return;
  }
  // A separator in the first three characters belongs to the path ("C:,"), not to arguments.
  for (const char* cut : {",", ";", "?", " /"}) {
    size_t p = t.find(cut);
    if (p != std::string::npos && p >= 3) t.erase(p);
  }
  if (IsFile(t)) {
    AddResult(t);
    return;
  }
  for (const char* ext : {".EXE ", ".DLL ", ".SYS "}) {
    size_t p = AnsiUpperCase(t).find(ext);
    if (p != std::string::npos) t = Trim(t.substr(0, p + 4));
  }
  if ((t.size() < 2 || t[1] != ':') && !IsNetworkPath(t) && !IsFile(t)) {
    std::string found = DefaultPathEnv().SearchOnPath(t, "");
    if (IsFile(found)) t = found;
  }
  if (!IsDir(t)) AddResult(t);
}

void TParserAR::AddResult(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return;
  for (const TParserARResult& r : Results)
    if (SameText(r.Text, t)) return;
  std::string lower = AnsiLowerCase(t);
  bool rooted = lower.size() >= 3 && lower[1] == ':' && (lower[2] == '\\' || lower[2] == '/');
  if (rooted && lower.size() == 3) return;
  if (rooted || ContainsStr(lower, ".exe") || ContainsStr(lower, ".dll") || ContainsStr(lower, ".ocx") ||
      ContainsStr(lower, ".sys"))
    Results.push_back({t, 0});
}

}  // namespace ytk
