// UU decoding. Each line starts with a length character and holds groups of four characters
// that give three bytes each; the length cuts the last group's bytes.
#include "engine/unpack/QUUE.h"

namespace ytk {

namespace {
uint8_t UUValue(char c) { return c == '`' ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(c) - 32); }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

std::string UUDecode(std::string_view text) {
  std::string out;
  size_t begin = text.find("begin");
  if (begin == std::string_view::npos) return out;
  size_t i = begin + 6;  // from the second character after the word
  const size_t n = text.size();
  while (i < n) {
    // Find the next line end; the line starts after it.
    while (i < n && !IsLineEnd(text[i])) ++i;
    if (i >= n) break;
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    if (i >= n) break;
    char c = text[i];
    if ((c == 'E' || c == 'e') && i + 1 < n && text[i + 1] == 'n') break;  // the "end" line
    if (IsLineEnd(c)) continue;  // an empty line holds nothing
    size_t want = UUValue(c);
    ++i;
    if (want == 0) continue;
    size_t got = 0;
    while (got < want) {
      if (n - i < 4) return out;  // a group cut short by the end of the text
      uint8_t d1 = UUValue(text[i]), d2 = UUValue(text[i + 1]), d3 = UUValue(text[i + 2]),
              d4 = UUValue(text[i + 3]);
      uint8_t b[3] = {static_cast<uint8_t>(d1 * 4 + d2 / 16), static_cast<uint8_t>(d2 * 16 + d3 / 4),
                      static_cast<uint8_t>(d3 * 64 + d4)};
      for (int k = 0; k < 3 && got < want; ++k, ++got) out.push_back(static_cast<char>(b[k]));
      i += 4;
    }
    // Scanning goes on from the character after the last group.
  }
  return out;
}

}  // namespace ytk
