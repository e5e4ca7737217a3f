// The two halves of the ANSI code page: the native stand-in (qText.cpp) and the running system's
// page (qTextWin.cpp). Only the text helpers include this.
#pragma once

#include <array>
#include <cstdint>

namespace ytk {

using TAnsiCaseTable = std::array<uint8_t, 256>;
// Each byte's upper- and lower-case partner in the code page (itself when it has none).
void FillAnsiCaseTables(TAnsiCaseTable& upper, TAnsiCaseTable& lower);

}  // namespace ytk
