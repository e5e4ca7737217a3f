// The lexer: comments { } (* *) //, '' inside literals, #n and #$n character codes, $hex.
#include "pascal/Lexer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/text/qHex.h"
#include "core/text/qText.h"
#include "pascal/Value.h"

namespace ytk::pas {

namespace {

// The words are in upper case because IsKeyword compares them exactly. Words such as OUT, ON and
// FORWARD are not listed, so they arrive as Tok::Ident and the parser tests their upper text where
// they matter. The array size must match the number of words: a larger one would pad the table
// with empty entries.
constexpr std::array<std::string_view, 44> kKeywords = {
    "AND",    "ARRAY",    "AS",     "BEGIN",  "BREAK",     "CASE",     "CLASS",     "CONST",   "CONTINUE",
    "DIV",    "DO",       "DOWNTO", "ELSE",   "END",       "EXCEPT",   "EXIT",      "FINALLY", "FOR",
    "FUNCTION", "GOTO",   "IF",     "IN",     "IS",        "LABEL",    "MOD",       "NIL",     "NOT",
    "OF",     "OR",       "PROCEDURE", "PROGRAM", "RAISE", "RECORD",   "REPEAT",    "SET",     "SHL",
    "SHR",    "THEN",     "TO",     "TRY",    "TYPE",      "UNTIL",    "USES",      "VAR",
};
constexpr std::array<std::string_view, 3> kKeywords2 = {"WHILE", "WITH", "XOR"};

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Compares exactly, so the caller has to upper-case the word first, as Next does with
// AnsiUpperCase.
bool IsKeyword(std::string_view upper) {
  return std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end() ||
         std::find(kKeywords2.begin(), kKeywords2.end(), upper) != kKeywords2.end();
}

Lexer::Lexer(std::string_view text, bool declarationText) : text_(text), decl_(declarationText) {}

// Steps over one character, or over a CR LF pair as one line end, so in "a\r\nb" the b is at 2:1.
// A lone CR or LF also starts a new row. It indexes text_ directly, so pos_ must be below the text
// size.
void Lexer::Advance() {
  char c = text_[pos_++];
  if (c == '\r') {
    if (Peek() == '\n') ++pos_;
    ++row_;
    col_ = 1;
  } else if (c == '\n') {
    ++row_;
    col_ = 1;
  } else {
    ++col_;
  }
}

// Returns false only for a comment that is never closed, with error filled in; reaching the end of
// the text returns true. It loops because blanks and comments may follow each other in any order.
// Comments do not nest: "{ a { b }" ends at the first brace.
bool Lexer::SkipBlanksAndComments(Token* error) {
  for (;;) {
    while (pos_ < text_.size() && static_cast<unsigned char>(Peek()) <= ' ') Advance();
    if (pos_ >= text_.size()) return true;
    char c = Peek();
    // The opening position is kept so that an unterminated comment is reported where it starts,
    // not at the end of the text.
    int row = row_, col = col_;
    if (c == '/' && Peek(1) == '/') {
      while (pos_ < text_.size() && Peek() != '\r' && Peek() != '\n') Advance();
    } else if (c == '{') {
      while (pos_ < text_.size() && Peek() != '}') Advance();
      if (pos_ >= text_.size()) {
        error->kind = Tok::Error;
        error->text = "Unterminated comment";
        error->row = row;
        error->col = col;
        return false;
      }
      Advance();
    } else if (c == '(' && Peek(1) == '*') {
      // Both opening characters are passed before the search, otherwise the star in "(*)" would
      // also count as the start of the closing "*)".
      Advance();
      Advance();
      while (pos_ < text_.size() && !(Peek() == '*' && Peek(1) == ')')) Advance();
      if (pos_ >= text_.size()) {
        error->kind = Tok::Error;
        error->text = "Unterminated comment";
        error->row = row;
        error->col = col;
        return false;
      }
      Advance();
      Advance();
    } else {
      return true;
    }
  }
}

// The first character decides the kind of token. At the end of the text each further call returns
// Tok::End again, which lets the parser look ahead freely. An illegal character is reported
// without being consumed.
Token Lexer::Next() {
  Token t;
  if (!SkipBlanksAndComments(&t)) return t;
  t.row = row_;
  t.col = col_;
  if (pos_ >= text_.size()) {
    t.kind = Tok::End;
    return t;
  }
  char c = Peek();
  if (IsIdentStart(c)) {
    size_t b = pos_;
    while (pos_ < text_.size() && (IsIdentStart(Peek()) || IsDigit(Peek()))) Advance();
    t.text.assign(text_.substr(b, pos_ - b));
    t.upper = AnsiUpperCase(t.text);
    // Only upper is upper-cased here; text keeps the spelling of the script for keywords too, so
    // comparisons have to use upper.
    t.kind = IsKeyword(t.upper) ? Tok::Keyword : Tok::Ident;
    return t;
  }
  if (IsDigit(c) || (c == '$' && IsHexDigit(Peek(1)))) return ReadNumber();
  if (c == '\'' || c == '#') return ReadString();
  // Pairs are tried before single characters, or ":=" would come out as ":" and "=".
  static const char* const kTwo[] = {":=", "<>", "<=", ">=", ".."};
  for (const char* s : kTwo) {
    if (c == s[0] && Peek(1) == s[1]) {
      Advance();
      Advance();
      t.kind = Tok::Symbol;
      t.text = s;
      return t;
    }
  }
  static const std::string_view kSingle = "+-*/=<>()[],;:.^@";
  if (kSingle.find(c) != std::string_view::npos) {
    Advance();
    t.kind = Tok::Symbol;
    t.text = std::string(1, c);
    return t;
  }
  t.kind = Tok::Error;
  t.text = "Illegal character";
  return t;
}

Token Lexer::ReadNumber() {
  Token t;
  t.row = row_;
  t.col = col_;
  size_t b = pos_;
  if (Peek() == '$') {
    Advance();
    uint64_t v = 0;
    bool tooLarge = false;
    // The test comes before the shift: max >> 4 is $07FFFFFFFFFFFFFF, the largest value that can
    // take one more digit and stay within int64. After an overflow the remaining digits are still
    // consumed.
    while (IsHexDigit(Peek())) {
      // A $ literal is a non-negative 64-bit integer: $FFFFFFFF is 4294967295.
      if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 4)) tooLarge = true;
      v = (v << 4) | static_cast<uint64_t>(HexDigitValue(Peek()));
      Advance();
    }
    if (tooLarge || IsIdentStart(Peek())) {
      t.kind = Tok::Error;
      t.text = tooLarge ? "Integer constant too large" : "Invalid number";
      return t;
    }
    t.kind = Tok::Integer;
    t.intValue = static_cast<int64_t>(v);
    t.text.assign(text_.substr(b, pos_ - b));
    return t;
  }
  while (IsDigit(Peek())) Advance();
  bool isFloat = false;
  // The point needs a digit after it, so "1..10" gives Integer, "..", Integer and not a broken
  // float.
  if (Peek() == '.' && IsDigit(Peek(1))) {
    isFloat = true;
    Advance();
    while (IsDigit(Peek())) Advance();
  }
  // The exponent is taken only when a digit follows, after an optional sign. In "1e" the letter
  // stays unread and the check below rejects the number.
  if ((Peek() == 'e' || Peek() == 'E') &&
      (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
    isFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    while (IsDigit(Peek())) Advance();
  }
  t.text.assign(text_.substr(b, pos_ - b));
  if (IsIdentStart(Peek())) {
    t.kind = Tok::Error;
    t.text = "Invalid number";
    return t;
  }
  if (isFloat) {
    t.kind = Tok::Float;
    if (!ParseFloatText(t.text, &t.floatValue)) {
      t.kind = Tok::Error;
      t.text = "Invalid number";
    }
    return t;
  }
  if (!ParseIntText(t.text, &t.intValue)) {
    t.kind = Tok::Error;
    t.text = "Integer constant too large";
    return t;
  }
  t.kind = Tok::Integer;
  return t;
}

// Joins adjacent quoted parts and character codes into one token: 'a'#66'c' gives aBc. The token
// ends at the first character that is neither a quote nor "#".
Token Lexer::ReadString() {
  Token t;
  t.row = row_;
  t.col = col_;
  t.kind = Tok::String;
  for (;;) {
    if (Peek() == '\'') {
      int row = row_, col = col_;
      size_t quote = pos_;
      // Length of the text before this quoted part, so the declaration case below can drop what
      // was collected after the quote and keep earlier parts.
      size_t kept = t.text.size();
      Advance();
      for (;;) {
        if (pos_ >= text_.size() || Peek() == '\r' || Peek() == '\n') {
          if (decl_ && quote + 1 < text_.size() && text_[quote + 1] == ')') {
            // The stored declarations hold "= ')": read as the empty default, then ")".
            pos_ = quote + 1;
            row_ = row;
            col_ = col + 1;
            t.text.resize(kept);
            return t;
          }
          Token e;
          e.kind = Tok::Error;
          e.text = "Unterminated string";
          e.row = row;
          e.col = col;
          return e;
        }
        char c = Peek();
        Advance();
        if (c == '\'') {
          // A doubled quote stands for one quote inside the literal; a single one closes it.
          if (Peek() == '\'') {
            Advance();
            t.text.push_back('\'');
            continue;
          }
          break;
        }
        t.text.push_back(c);
      }
    } else if (Peek() == '#') {
      int row = row_, col = col_;
      Advance();
      int64_t code = 0;
      bool any = false;
      if (Peek() == '$') {
        Advance();
        while (IsHexDigit(Peek())) {
          code = code * 16 + HexDigitValue(Peek());
          // Clamping to 256 keeps a long run of digits from overflowing while still marking the
          // code as out of range.
          if (code > 255) code = 256;
          any = true;
          Advance();
        }
      } else {
        while (IsDigit(Peek())) {
          code = code * 10 + (Peek() - '0');
          if (code > 255) code = 256;
          any = true;
          Advance();
        }
      }
      if (!any || code > 255) {
        Token e;
        e.kind = Tok::Error;
        e.text = any ? "Character code out of range" : "Invalid character code";
        e.row = row;
        e.col = col;
        return e;
      }
      t.text.push_back(static_cast<char>(code));
    } else {
      return t;
    }
  }
}

}  // namespace ytk::pas
