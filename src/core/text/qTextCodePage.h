// The two halves of the ANSI code page: the native stand-in (qText.cpp) and the running system's
// page (qTextWin.cpp). Only the text helpers include this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ytk {

using TAnsiCaseTable = std::array<uint8_t, 256>;
// Each byte's upper- and lower-case partner in the code page (itself when it has none).
void FillAnsiCaseTables(TAnsiCaseTable& upper, TAnsiCaseTable& lower);
// The bytes that lead a two-byte character of the code page (none on a single-byte page).
void FillAnsiLeadBytes(std::array<bool, 256>& lead);
// Each UTF-16 unit's simple upper- and lower-case partner (itself when it has none), 65536
// entries each: on Windows the system's invariant mapping, the one its file names fold by.
void FillUnicodeCaseTables(std::vector<char16_t>& upper, std::vector<char16_t>& lower);

}  // namespace ytk
