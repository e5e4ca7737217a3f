// Hexadecimal text.
#include "core/text/qHex.h"

namespace ytk {

// Builds hex text from bytes and integers, high digit first; HexDigitChar masks each shifted value
// to four bits.
void AppendHexByte(std::string& out, uint8_t b) {
  out.push_back(HexDigitChar(b >> 4));
  out.push_back(HexDigitChar(b));
}

void AppendHexDigits(std::string& out, uint64_t v, int digits) {
  for (int d = digits - 1; d >= 0; --d) out.push_back(HexDigitChar(static_cast<unsigned>(v >> (4 * d))));
}

std::string BytesToHex(const uint8_t* data, size_t size) {
  std::string s;
  s.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) AppendHexByte(s, data[i]);
  return s;
}

std::string HexText(uint64_t v, int minDigits) {
  // Starting at one makes zero print as "0"; stopping at 16 keeps the shift below 64.
  int digits = 1;
  while (digits < 16 && (v >> (4 * digits)) != 0) ++digits;
  std::string s;
  // For 0x1A and minDigits 4, two zeros go first, giving "001A".
  if (minDigits > digits) s.assign(static_cast<size_t>(minDigits - digits), '0');
  AppendHexDigits(s, v, digits);
  return s;
}

}  // namespace ytk
