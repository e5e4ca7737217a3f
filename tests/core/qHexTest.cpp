// Hex digits both ways, the byte and fixed-width forms, and the padded number form.
#include "core/text/qHex.h"

#include <gtest/gtest.h>

namespace ytk {
namespace {

TEST(Hex, DigitValues) {
  struct Row {
    char c;
    int any;    // AnyCase
    int upper;  // UpperOnly
  } rows[] = {
      {'0', 0, 0},   {'9', 9, 9},   {'A', 10, 10}, {'F', 15, 15},  {'a', 10, -1},
      {'f', 15, -1}, {'G', -1, -1}, {'g', -1, -1}, {'/', -1, -1},  {':', -1, -1},
      {'@', -1, -1}, {'`', -1, -1}, {' ', -1, -1}, {'\0', -1, -1}, {'\xC1', -1, -1},  // 'A' | 0x80
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(r.c)));
    EXPECT_EQ(HexDigitValue(r.c), r.any);
    EXPECT_EQ(HexDigitValue(r.c, THexLetters::UpperOnly), r.upper);
    EXPECT_EQ(IsHexDigit(r.c), r.any >= 0);
  }
  for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(HexDigitValue(HexDigitChar(v), THexLetters::UpperOnly), int(v));
  EXPECT_EQ(HexDigitChar(0x1B), 'B');  // only the low four bits
}

// Each appends after what the text already holds.
std::string Appended(uint64_t v, int digits) {
  std::string s = "x";
  AppendHexDigits(s, v, digits);
  return s;
}

std::string AppendedByte(uint8_t b) {
  std::string s = "x";
  AppendHexByte(s, b);
  return s;
}

TEST(Hex, WritesFixedAndPaddedForms) {
  const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF, 0xA5};
  struct Row {
    const char* name;
    std::string got;
    const char* want;
  } rows[] = {
      {"byte", AppendedByte(0xAF), "xAF"},
      {"low byte", AppendedByte(0x05), "x05"},
      {"digits", Appended(0x1234ABCD, 8), "x1234ABCD"},
      {"digits drop high bits", Appended(0x12345, 4), "x2345"},
      {"digits pad", Appended(0xA, 4), "x000A"},
      {"no digits", Appended(0xA, 0), "x"},
      {"all 16 digits", Appended(~uint64_t{0}, 16), "xFFFFFFFFFFFFFFFF"},
      {"bytes in order", BytesToHex(bytes, sizeof bytes), "007F80FFA5"},
      {"no bytes", BytesToHex(nullptr, 0), ""},
      {"zero", HexText(0), "0"},
      {"zero padded", HexText(0, 4), "0000"},
      {"shortest", HexText(0xABC), "ABC"},
      {"padded", HexText(0xABC, 8), "00000ABC"},
      {"longer than asked", HexText(0x123456789, 6), "123456789"},
      {"no pad below one", HexText(0x5, 0), "5"},
      {"top bit", HexText(uint64_t{1} << 63), "8000000000000000"},
      {"all ones", HexText(~uint64_t{0}, 2), "FFFFFFFFFFFFFFFF"},
      {"wider than a number", HexText(0x1F, 32), "0000000000000000000000000000001F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got, r.want);
  }
}

}  // namespace
}  // namespace ytk
