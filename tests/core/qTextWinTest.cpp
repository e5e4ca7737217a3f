// The text conversions on Windows follow the running system's ANSI code page, as the A
// functions do, and never map a character to a look-alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/qText.h"

namespace ytk {
namespace {

TEST(AnsiTextWin, FollowsTheSystemsAnsiCodePage) {
  // Every byte as the system reads it through the A functions.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char byte = static_cast<char>(b);
    wchar_t system[4] = {};
    const int n = MultiByteToWideChar(CP_ACP, 0, &byte, 1, system, 4);
    ASSERT_GT(n, 0);
    EXPECT_EQ(AnsiToWide(std::string(1, byte)), std::wstring(system, static_cast<size_t>(n)));
    if (n == 1 && system[0] != 0xFFFD) {
      // A byte of the code page comes back as itself.
      BOOL lossy = FALSE;
      char back = 0;
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, system, 1, &back, 1, nullptr, &lossy);
      if (!lossy) {
        EXPECT_EQ(WideToAnsi(std::wstring_view(system, 1)), std::string(1, back));
      }
    }
  }
}

TEST(AnsiTextWin, NoLookAlikesAndNullIsEmpty) {
  // U+2215 DIVISION SLASH and U+FF0E FULLWIDTH FULL STOP are no "/" or "." of a path.
  EXPECT_EQ(WideToAnsi(L"a\x2215\xFF0E" L"b"), "a??b");
  EXPECT_EQ(ToAnsi("\xE2\x88\x95"), "?");
  EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(WideToAnsi(L""), "");
  EXPECT_EQ(AnsiToWide(""), L"");
  // A Win32 text keeps its length, embedded zeros included, when given as a view.
  EXPECT_EQ(WideToAnsi(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
  // UTF-16 read back from the system is the same as through the A function.
  char ansiPath[MAX_PATH];
  wchar_t widePath[MAX_PATH];
  const DWORD na = GetSystemDirectoryA(ansiPath, MAX_PATH);
  const DWORD nw = GetSystemDirectoryW(widePath, MAX_PATH);
  EXPECT_EQ(WideToAnsi(std::wstring_view(widePath, nw)), std::string(ansiPath, na));
}

}  // namespace
}  // namespace ytk
