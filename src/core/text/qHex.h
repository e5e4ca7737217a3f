// Hexadecimal digits as the reports, logs and stored texts write and read them: upper case out,
// either case in unless a reader says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ytk {

// The upper-case digit of the low four bits of V.
constexpr char HexDigitChar(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// Texts this program wrote itself take upper case only: a lower-case digit there is no digit.
enum class THexLetters { AnyCase, UpperOnly };

// The value 0..15 of a hex digit; -1 for any other character.
constexpr int HexDigitValue(char c, THexLetters letters = THexLetters::AnyCase) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (letters == THexLetters::AnyCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// Two digits, high first.
void AppendHexByte(std::string& out, uint8_t b);

// Exactly Digits (up to 16) digits of V, high first: the bits above them are dropped.
void AppendHexDigits(std::string& out, uint64_t v, int digits);

// Two digits a byte, in the bytes' order, nothing between.
std::string BytesToHex(const uint8_t* data, size_t size);

// V in as many digits as it needs, padded with "0" to MinDigits.
std::string HexText(uint64_t v, int minDigits = 1);

}  // namespace ytk
