// File names, the native half of a path inside a folder, and file masks.
#include "core/files/qFileNames.h"

#include <bitset>
#include <cstdint>
#include <set>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

uint8_t Fold(char c) { return static_cast<uint8_t>(AnsiUpperChar(c)); }

// One "\\" -> "\" pass, without ReplaceAll's whole-text rule: that rule would leave a bare
// "\\" as it is and the network-path step would then make "\\\" of it.
// By character: on a double-byte page the second half of a character may be 5C.
std::string CollapseDoubleBackslashes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = AnsiCharLength(s, i);
    out.append(s, i, len);
    if (len == 1 && s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    i += len;
  }
  return out;
}

// The text ends in a "\\" that is a character by itself.
bool EndsInBackslash(std::string_view s) { return !s.empty() && FindLastCharOf(s, "\\") == s.size() - 1; }

bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One compiled element of a file mask.
struct MaskToken {
  enum Kind : uint8_t { kLiteral, kAnyChar, kAnyRun, kSet } kind;
  uint8_t ch = 0;        // kLiteral, folded
  bool negate = false;   // kSet
  std::bitset<256> set;  // kSet, folded members

  bool Matches(char c) const {
    uint8_t f = Fold(c);
    switch (kind) {
      case kLiteral: return f == ch;
      case kAnyChar: return true;
      case kSet: return set.test(f) != negate;
      case kAnyRun: break;
    }
    return false;
  }
};

// Compiles Mask; false when it is not a valid file mask.
bool CompileMask(std::string_view mask, std::vector<MaskToken>& out) {
  out.clear();
  size_t p = 0;
  while (p < mask.size()) {
    char c = mask[p];
    MaskToken t{};
    if (c == '*') {
      t.kind = MaskToken::kAnyRun;
      if (out.empty() || out.back().kind != MaskToken::kAnyRun) out.push_back(t);
      ++p;
      continue;
    }
    if (c == '?') {
      t.kind = MaskToken::kAnyChar;
    } else if (c == '[') {
      t.kind = MaskToken::kSet;
      ++p;
      if (p < mask.size() && mask[p] == '!') {
        t.negate = true;
        ++p;
      }
      int last = -1;  // the previous single member, the start of a range
      while (p < mask.size() && mask[p] != ']') {
        if (mask[p] == '-') {
          if (last < 0) return false;  // range without a start
          ++p;
          if (p >= mask.size() || mask[p] == ']') return false;  // range without an end
          int hi = Fold(mask[p]);
          for (int x = last; x <= hi; ++x) t.set.set(static_cast<size_t>(x));  // "z-a" adds nothing more
          last = -1;
        } else {
          last = Fold(mask[p]);
          t.set.set(static_cast<size_t>(last));
        }
        ++p;
      }
      if (p >= mask.size()) return false;  // unclosed bracket
      if (t.set.none()) return false;      // "[]", "[!]"
    } else {
      t.kind = MaskToken::kLiteral;
      t.ch = Fold(c);
    }
    out.push_back(t);
    ++p;
  }
  return true;
}

// Glob match with backtracking to the last "*": O(name x mask) at worst, no recursion.
bool MatchTokens(std::string_view name, const std::vector<MaskToken>& toks) {
  size_t n = 0, t = 0;
  size_t starT = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (t < toks.size() && toks[t].kind == MaskToken::kAnyRun) {
      starT = t++;
      starN = n;
    } else if (t < toks.size() && toks[t].Matches(name[n])) {
      ++t;
      ++n;
    } else if (starT != std::string::npos) {
      t = starT + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (t < toks.size() && toks[t].kind == MaskToken::kAnyRun) ++t;
  return t == toks.size();
}

// A bad entry in a profile or database would otherwise be reported for every file of a scan:
// each thread reports a given entry once.
constexpr size_t kMaxReportedMasks = 256;

void ReportInvalidMask(const std::string& mask) {
  thread_local std::set<std::string> reported;
  if (reported.count(mask)) return;
  if (reported.size() < kMaxReportedMasks) reported.insert(mask);
  AddToLog("$YTK3806 \"" + mask + "\"", kLogError);
}

}  // namespace

std::string NormalizeFolderPath(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.empty()) return s;
  if (!EndsInBackslash(s)) s += (s.size() == 1 && IsLatinLetter(s[0])) ? ":\\" : "\\";
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return "\\" + CollapseDoubleBackslashes(s);
  return CollapseDoubleBackslashes(s);
}

std::string NormalizePathNoTrailingSlash(std::string_view path) {
  std::string s = NormalizeFolderPath(path);
  while (EndsInBackslash(s)) s.pop_back();
  return s;
}

namespace {
size_t LastPathSeparator(std::string_view path) { return FindLastCharOf(path, "\\/:"); }
}  // namespace

std::string ExtractFileName(std::string_view path) {
  const size_t p = LastPathSeparator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFilePath(std::string_view path) {
  const size_t p = LastPathSeparator(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  const size_t dot = fileName.find_last_of(".\\/:");
  if (dot != std::string::npos && fileName[dot] == '.') return fileName.substr(0, dot) + ext;
  return fileName + ext;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name.find("..") != std::string_view::npos) return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) return false;
  }
  // Windows drops trailing dots and blanks, which would make two names one file.
  return name.back() != '.' && name.back() != ' ';
}

#ifndef _WIN32
namespace {

// The full path of a drive ("C:\...") or network ("\\server\share\...") path, worked out as
// Windows does; empty for a relative path, which natively has no current folder to start from.
std::u16string LexicalFullPath(std::u16string_view w) {
  auto sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  std::u16string root;
  size_t at = 0;
  if (w.size() >= 3 && w[1] == u':' && sep(w[2])) {
    root = std::u16string(w.substr(0, 2)) + u'\\';
    at = 3;
  } else if (w.size() >= 2 && sep(w[0]) && sep(w[1])) {
    // The server and the share are the root: ".." never climbs above them.
    size_t k = 2;
    for (int part = 0; part < 2; ++part) {
      while (k < w.size() && !sep(w[k])) ++k;
      if (part == 0 && k < w.size()) ++k;
    }
    root = u"\\\\" + std::u16string(w.substr(2, k - 2));
    for (char16_t& c : root)
      if (c == u'/') c = u'\\';
    root += u'\\';
    at = k;
  } else {
    return std::u16string();
  }
  std::vector<std::u16string> parts;
  std::u16string piece;
  auto flush = [&] {
    if (piece == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != u".") {
      parts.push_back(piece);
    }
    piece.clear();
  };
  for (; at < w.size(); ++at) {
    if (sep(w[at])) flush();
    else piece.push_back(w[at]);
  }
  flush();
  std::u16string out = root;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
  return out;
}

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

}  // namespace

bool FullPathInsideFolder(const std::string& folder, const std::string& path) {
  std::u16string root = LexicalFullPath(NameToUtf16(folder));
  const std::u16string full = LexicalFullPath(NameToUtf16(path));
  if (root.empty() || full.empty()) return false;
  if (root.back() != u'\\') root += u'\\';
  if (full.size() <= root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i)
    if (FoldAscii(full[i]) != FoldAscii(root[i])) return false;
  return true;
}
#endif

MaskResult MatchesMask(std::string_view name, std::string_view mask) {
  std::vector<MaskToken> toks;
  if (!CompileMask(mask, toks)) return MaskResult::kInvalid;
  return MatchTokens(name, toks) ? MaskResult::kMatch : MaskResult::kNoMatch;
}

bool MatchesMaskList(std::string_view name, const std::vector<std::string>& list) {
  if (list.empty()) return false;
  std::string lower = AnsiLowerCase(name);
  for (const std::string& entry : list) {
    if (lower == entry) return true;
    MaskResult r = MatchesMask(name, entry);
    if (r == MaskResult::kMatch) return true;
    if (r == MaskResult::kInvalid) ReportInvalidMask(entry);
  }
  return false;
}

}  // namespace ytk
