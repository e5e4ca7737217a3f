// Syntax highlighting data for the script editor: token classes of one line, as a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ytk::pas {

enum class HlClass : uint8_t { Text, Keyword, ExtraKeyword, Number, String, Comment, Symbol };
// Where a line starts: inside a { } or (* *) comment that an earlier line opened, or not.
enum class HlState : uint8_t { Normal, BraceComment, ParenComment };

struct HlToken {
  size_t start = 0;
  size_t length = 0;
  HlClass cls = HlClass::Text;
};

struct HlLine {
  std::vector<HlToken> tokens;  // blanks between tokens are left out
  HlState endState = HlState::Normal;
};

// Classes of Line's tokens. ExtraWords holds upper-case names shown as extra keywords (the
// system's function names); may be null.
HlLine HighlightLine(std::string_view line, HlState start, const std::unordered_set<std::string>* extraWords);
// The upper-case set of a ",Name1,Name2" list, the form in which the editor receives the names.
std::unordered_set<std::string> ParseKeywordList(std::string_view commaList);
// The reserved words of the language, upper case.
std::vector<std::string> LanguageKeywords();

}  // namespace ytk::pas
