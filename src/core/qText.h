// Text helpers every module shares: the ANSI code page, case folding and the "contains" rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ytk {

// Texts are bytes in the ANSI code page. The product's code page for Cyrillic is Windows-1251;
// one table serves both build trees, so a comparison answers the same natively and on Windows.

// A UTF-8 literal of the sources ("ДА", log texts) as Windows-1251 bytes. Characters the code
// page lacks become '?'. Convert once, before comparing or writing.
std::string ToAnsi(std::string_view utf8);
// The reverse, for showing ANSI texts where UTF-8 is needed (tests, native tools).
std::string AnsiToUtf8(std::string_view ansi);
// Appends the UTF-8 bytes of one code point (names stored as UTF-16 or Unicode numbers).
void AppendUtf8(std::string& out, uint32_t codePoint);

char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Equal without regard to letter case (Cyrillic included).
bool SameText(std::string_view a, std::string_view b);
// Three-way compare without regard to letter case: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);

// Position (0-based) of Sub in S, case-sensitive; npos when absent. An empty Sub occurs nowhere:
// a harmless empty pattern must never match everything.
size_t PosStr(std::string_view sub, std::string_view s, size_t from = 0);
// The same without regard to letter case.
size_t PosText(std::string_view sub, std::string_view s, size_t from = 0);
bool ContainsStr(std::string_view s, std::string_view sub);
bool ContainsText(std::string_view s, std::string_view sub);

bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);

// Blanks and control characters (<= ' ') removed at both ends, as the system's Trim does.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Splits on every occurrence of Sep (an empty Sep gives the whole text as one item).
std::vector<std::string> SplitText(std::string_view s, std::string_view sep);

// Decimal parse of the whole (trimmed) text; false on anything else or overflow of 64 bits.
bool TryStrToInt64(std::string_view s, int64_t* v);
bool TryStrToInt(std::string_view s, int32_t* v);
// The text's integer, or Default when it is not one.
int64_t StrToInt64Def(std::string_view s, int64_t def);

// Floating-point texts always use "." as the decimal separator, whatever the user's locale:
// bases, reports and scripts exchange them. FloatToStr gives up to 15 significant digits
// ("1.5", "100", "1E20"); TryStrToFloat reads the whole trimmed text.
std::string FloatToStr(double v);
bool TryStrToFloat(std::string_view s, double* v);

// True for the system's Boolean texts: "Y", "1", "YES", "ДА" (any case). FalseText likewise
// for "N", "NO", "НЕТ" and "0".
bool IsTrueText(std::string_view s);
bool IsFalseText(std::string_view s);

}  // namespace ytk
