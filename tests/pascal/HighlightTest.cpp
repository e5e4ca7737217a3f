// Highlighting data of the script editor.
#include <gtest/gtest.h>

#include "pascal/Highlight.h"

namespace {

using namespace ytk::pas;

// Writes each token as a class letter and its text, so a whole line compares as one string. Blanks
// belong to no token and vanish. The letters are indexed by the class value and must keep the
// order of that enumeration.
std::string Classes(const HlLine& l, std::string_view line) {
  std::string out;
  for (const HlToken& t : l.tokens) {
    static const char* const kNames[] = {"T", "K", "X", "N", "S", "C", "Y"};
    out += kNames[static_cast<int>(t.cls)];
    out += "[" + std::string(line.substr(t.start, t.length)) + "]";
  }
  return out;
}

TEST(PascalHighlight, TokenClassesOfALine) {
  auto extra = ParseKeywordList(",DeleteFile,RegKeyDel");
  struct Row {
    const char* line;
    HlState start;
    const char* want;
    HlState end;
  };
  // The start state is what the line before left open: "still } END" begins inside a brace
  // comment, closes it and finds a keyword. An empty line passes the state on, while an
  // unterminated string ends with its line.
  const Row rows[] = {
      {"begin DeleteFile('a''b'#13); end.", HlState::Normal, "K[begin]X[DeleteFile]Y[(]S['a''b'#13]Y[)]Y[;]K[end]Y[.]",
       HlState::Normal},
      {"x := $FF + 4.5; // note", HlState::Normal, "T[x]Y[:]Y[=]N[$FF]Y[+]N[4.5]Y[;]C[// note]", HlState::Normal},
      {"a { open", HlState::Normal, "T[a]C[{ open]", HlState::BraceComment},
      {"still } END", HlState::BraceComment, "C[still }]K[END]", HlState::Normal},
      {"inside", HlState::ParenComment, "C[inside]", HlState::ParenComment},
      {"(* a *) regkeydel", HlState::Normal, "C[(* a *)]X[regkeydel]", HlState::Normal},
      {"", HlState::BraceComment, "", HlState::BraceComment},
      {"'unterminated", HlState::Normal, "S['unterminated]", HlState::Normal},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    HlLine l = HighlightLine(r.line, r.start, &extra);
    EXPECT_EQ(Classes(l, r.line), r.want);
    EXPECT_EQ(l.endState, r.end);
  }
  // Without an extra list the same word is plain text, T and not X.
  EXPECT_EQ(Classes(HighlightLine("DeleteFile", HlState::Normal, nullptr), "DeleteFile"), "T[DeleteFile]");
}

TEST(PascalHighlight, KeywordListMatchesTheLanguage) {
  // The words come back in upper case, so the names looked up below must be written that way.
  std::vector<std::string> k = LanguageKeywords();
  EXPECT_EQ(k.size(), 47u);
  for (const char* w : {"BEGIN", "END", "TRY", "FINALLY", "EXCEPT", "XOR", "DOWNTO"})
    EXPECT_NE(std::find(k.begin(), k.end(), w), k.end()) << w;
}

}  // namespace
