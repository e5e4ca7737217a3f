// Tokens of the script language: byte strings, case-insensitive words, row:col positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ytk::pas {

enum class Tok : uint8_t {
  End,
  Ident,
  Keyword,  // text holds the upper-cased word
  Integer,
  Float,
  String,
  Symbol,  // text holds the symbol: := <> <= >= .. and single characters
  Error,   // text holds the message
};

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifiers as written; keywords upper-cased; string literals decoded
  std::string upper; // identifiers and keywords upper-cased
  int64_t intValue = 0;
  double floatValue = 0;
  int row = 1;
  int col = 1;
};

// True for the reserved words of the language (Upper in upper case).
bool IsKeyword(std::string_view upper);

class Lexer {
 public:
  // DeclarationText: the lexer reads a registered declaration, where an unterminated literal
  // directly before ")" (the stored "= ')") is the empty string.
  explicit Lexer(std::string_view text, bool declarationText = false);
  Token Next();

 private:
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void Advance();
  bool SkipBlanksAndComments(Token* error);
  Token ReadNumber();
  Token ReadString();

  std::string_view text_;
  bool decl_;
  size_t pos_ = 0;
  int row_ = 1;
  int col_ = 1;
};

}  // namespace ytk::pas
