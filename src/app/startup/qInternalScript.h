// The script a copy of the program carries appended to its program file, run at start.
//
// Block format (all integers little-endian), anywhere in the last 61440 bytes of the file:
//   0  "U"            marker
//   1  A   u32        check values: C == A * 7 + B * 13 + 0x5A17C3E1 (mod 2^32)
//   5  B   u32
//   9  C   u32
//  13  K1  u16        scrambling keys (only the low byte of K2 is used)
//  15  K2  u16
//  17  L   u16        payload length
//  19  L bytes        the script text, each byte (1-based position i) XOR ScrambleByte(i, K1, K2)
// The scrambling only keeps the text from being read at a glance; it protects nothing. Whoever
// can write the program file can change what it does anyway. The appending tool
// (tools/ytkappend) is the only writer of this format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/qStream.h"

namespace ytk::app {

constexpr size_t kAppendedScriptWindow = 61440;
constexpr size_t kAppendedScriptHeader = 19;

bool AppendedScriptCheck(uint32_t a, uint32_t b, uint32_t c);
uint8_t AppendedScriptScrambleByte(uint32_t position, uint16_t k1, uint16_t k2);

// The script in Window (the tail of the program file): the first valid block from the start,
// its payload unscrambled (bytes past the window's end read as zero), trimmed. False when there
// is none; Text is then untouched.
bool ReadAppendedScriptWindow(std::string_view window, std::string* text);
// The same over the last 61440 bytes of the stream; false also when it cannot be read.
bool ReadAppendedScript(TStream& stream, std::string* text);

// One block for Script (at most 65535 bytes; false beyond) with the given check value A, B and
// keys.
bool MakeAppendedScriptBlock(std::string_view script, uint32_t a, uint32_t b, uint16_t k1, uint16_t k2,
                             std::string* block);

// The parameter block of an appended script: the lines between "//<PARAMS" and the first
// "PARAMS>" after it, trimmed, empty lines dropped. Script loses the block, which is no script
// code. Nothing changes when the text lacks either mark.
std::vector<std::string> TakeScriptParams(std::string* script);

}  // namespace ytk::app
