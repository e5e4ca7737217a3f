// Line highlighter over the same lexical rules as the compiler.
#include "pascal/Highlight.h"

#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "pascal/Lexer.h"

namespace ytk::pas {

namespace {

// Splits one line into coloured tokens in a single left-to-right pass, with no memory of its own
// between calls. HighlightLine first finishes a comment left open by the line before, then picks a
// token class from the current character and consumes the longest run that fits. An unclosed brace
// or paren comment comes back as endState, so the caller must feed lines in order and pass each
// endState on as the next start. ParseKeywordList prepares the upper-case set that HighlightLine
// checks after the language's own keywords.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scans to the end of a comment; answers the index after it, or npos when the line ends first.
size_t CommentEnd(std::string_view line, size_t i, HlState kind) {
  for (; i < line.size(); ++i) {
    if (kind == HlState::BraceComment && line[i] == '}') return i + 1;
    if (kind == HlState::ParenComment && line[i] == '*' && i + 1 < line.size() && line[i + 1] == ')') return i + 2;
  }
  return std::string_view::npos;
}

}  // namespace

HlLine HighlightLine(std::string_view line, HlState start, const std::unordered_set<std::string>* extraWords) {
  HlLine out;
  size_t i = 0;
  auto push = [&](size_t b, size_t e, HlClass c) { out.tokens.push_back(HlToken{b, e - b, c}); };
  if (start != HlState::Normal) {
    size_t e = CommentEnd(line, 0, start);
    if (e == std::string_view::npos) {
      // An empty line inside a comment yields no token, but still hands the comment state on to
      // the next line.
      if (!line.empty()) push(0, line.size(), HlClass::Comment);
      out.endState = start;
      return out;
    }
    push(0, e, HlClass::Comment);
    i = e;
  }
  while (i < line.size()) {
    char c = line[i];
    size_t b = i;
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      push(b, line.size(), HlClass::Comment);
      i = line.size();
    } else if (c == '{' || (c == '(' && i + 1 < line.size() && line[i + 1] == '*')) {
      HlState kind = c == '{' ? HlState::BraceComment : HlState::ParenComment;
      // The search starts behind the opener, past both characters of a paren comment. In "(*)" it
      // therefore starts at the closing bracket and does not reuse the star, so the comment stays
      // open.
      size_t e = CommentEnd(line, i + (c == '{' ? 1 : 2), kind);
      if (e == std::string_view::npos) {
        push(b, line.size(), HlClass::Comment);
        out.endState = kind;
        return out;
      }
      push(b, e, HlClass::Comment);
      i = e;
    } else if (c == '\'' || c == '#') {
      // Adjacent quoted parts and # codes form one string token, so 'a'#13'b' is a single token. A
      // doubled quote inside quotes is skipped as a pair and does not end the part. An unclosed
      // quote runs to the end of the line and leaves endState at Normal.
      while (i < line.size() && (line[i] == '\'' || line[i] == '#')) {
        if (line[i] == '#') {
          ++i;
          if (i < line.size() && line[i] == '$') {
            ++i;
            while (i < line.size() && IsHexDigit(line[i])) ++i;
          } else {
            while (i < line.size() && IsDigit(line[i])) ++i;
          }
        } else {
          ++i;
          while (i < line.size()) {
            if (line[i] == '\'') {
              if (i + 1 < line.size() && line[i + 1] == '\'') {
                i += 2;
                continue;
              }
              ++i;
              break;
            }
            ++i;
          }
        }
      }
      push(b, i, HlClass::String);
    } else if (IsDigit(c) || (c == '$' && i + 1 < line.size() && IsHexDigit(line[i + 1]))) {
      ++i;
      // A dot belongs to the number when a digit follows it: 1.5 is one token, while 1..5 stops
      // after the 1 and leaves both dots to the symbol branch.
      while (i < line.size() &&
             (IsHexDigit(line[i]) || (line[i] == '.' && i + 1 < line.size() && IsDigit(line[i + 1]))))
        ++i;
      push(b, i, HlClass::Number);
    } else if (IsIdentStart(c)) {
      while (i < line.size() && (IsIdentStart(line[i]) || IsDigit(line[i]))) ++i;
      std::string up = AnsiUpperCase(line.substr(b, i - b));
      HlClass cls = IsKeyword(up) ? HlClass::Keyword
                                  : (extraWords && extraWords->count(up) ? HlClass::ExtraKeyword : HlClass::Text);
      push(b, i, cls);
    } else {
      ++i;
      push(b, i, HlClass::Symbol);
    }
  }
  return out;
}

std::unordered_set<std::string> ParseKeywordList(std::string_view commaList) {
  std::unordered_set<std::string> out;
  // The leading comma of ",Abs,Copy" produces an empty part, which is dropped here.
  for (const std::string& part : SplitText(commaList, ",")) {
    std::string t = Trim(part);
    if (!t.empty()) out.insert(AnsiUpperCase(t));
  }
  return out;
}

std::vector<std::string> LanguageKeywords() {
  static const char* const kWords[] = {
      "AND", "ARRAY", "AS", "BEGIN", "BREAK", "CASE", "CLASS", "CONST", "CONTINUE", "DIV", "DO", "DOWNTO",
      "ELSE", "END", "EXCEPT", "EXIT", "FINALLY", "FOR", "FUNCTION", "GOTO", "IF", "IN", "IS", "LABEL",
      "MOD", "NIL", "NOT", "OF", "OR", "PROCEDURE", "PROGRAM", "RAISE", "RECORD", "REPEAT", "SET", "SHL",
      "SHR", "THEN", "TO", "TRY", "TYPE", "UNTIL", "USES", "VAR", "WHILE", "WITH", "XOR"};
  std::vector<std::string> out;
  // The lexer has the last word: a listed word that IsKeyword does not accept is left out of the
  // answer.
  for (const char* w : kWords)
    if (IsKeyword(w)) out.emplace_back(w);
  return out;
}

}  // namespace ytk::pas
