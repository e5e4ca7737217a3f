// The text conversions on Windows follow the running system's ANSI code page, as the A
// functions do, and never map a character to a look-alike.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/text/qText.h"
#include "core/files/qFileNames.h"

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
    EXPECT_EQ(LossyPageToWide(std::string(1, byte)), std::wstring(system, static_cast<size_t>(n)));
    if (n == 1 && system[0] != 0xFFFD) {
      // A byte of the code page comes back as itself.
      BOOL lossy = FALSE;
      char back = 0;
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, system, 1, &back, 1, nullptr, &lossy);
      if (!lossy) {
        EXPECT_EQ(LossyWideToPage(std::wstring_view(system, 1)), std::string(1, back));
      }
    }
  }
}

TEST(AnsiTextWin, NoLookAlikesAndNullIsEmpty) {
  // U+2215 DIVISION SLASH and U+FF0E FULLWIDTH FULL STOP are no "/" or "." of a path.
  EXPECT_EQ(LossyWideToPage(L"a\x2215\xFF0E" L"b"), "a??b");
  EXPECT_EQ(ToAnsi("\xE2\x88\x95"), "?");
  EXPECT_EQ(LossyWideToPage(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(LossyWideToPage(L""), "");
  EXPECT_EQ(LossyPageToWide(""), L"");
  // A Win32 text keeps its length, embedded zeros included, when given as a view.
  EXPECT_EQ(LossyWideToPage(std::wstring_view(L"a\0b", 3)), std::string("a\0b", 3));
  // UTF-16 read back from the system is the same as through the A function.
  char ansiPath[MAX_PATH];
  wchar_t widePath[MAX_PATH];
  const DWORD na = GetSystemDirectoryA(ansiPath, MAX_PATH);
  const DWORD nw = GetSystemDirectoryW(widePath, MAX_PATH);
  EXPECT_EQ(LossyWideToPage(std::wstring_view(widePath, nw)), std::string(ansiPath, na));
}

// Texts of the sources and of stored formats, Win32 text and letter case all follow the running
// page. The runner gives test programs Windows-1251; these cases run once more under 1252.
TEST(AnsiTextWin, EveryConversionAndCaseFollowTheRunningPage) {
  struct Page {
    UINT acp;
    std::string cyrillic;  // ToAnsi("Дя")
    std::string latin;     // ToAnsi("éÿ")
    std::string c4;        // AnsiToUtf8("\xC4")
    std::string upperOfFF, upperOfB8;
    bool ffMatches9F;      // SameText("\xFF", "\x9F")
  } pages[] = {
      {1251, "\xC4\xFF", "??", "Д", "\xDF", "\xA8", false},
      {1252, "??", "\xE9\xFF", "Ä", "\x9F", "\xB8", true},
  };
  const UINT acp = GetACP();
  const Page* page = nullptr;
  for (const Page& p : pages)
    if (p.acp == acp) page = &p;
  ASSERT_NE(page, nullptr) << "the runner sets Windows-1251 or 1252, not " << acp;
  EXPECT_EQ(ToAnsi("Дя"), page->cyrillic);
  EXPECT_EQ(ToAnsi("éÿ"), page->latin);
  EXPECT_EQ(AnsiToUtf8("\xC4"), page->c4);
  EXPECT_EQ(AnsiUpperCase("\xFF"), page->upperOfFF);
  EXPECT_EQ(AnsiUpperCase("\xB8"), page->upperOfB8);
  EXPECT_EQ(AnsiLowerCase(page->upperOfFF), "\xFF");
  EXPECT_EQ(SameText("\xFF", "\x9F"), page->ffMatches9F);
  // A name stored as UTF-16 (a help file, a cabinet) comes to the bytes the W functions give.
  EXPECT_EQ(LossyUtf16ToPage(u"Дé\u2215"), LossyWideToPage(L"Дé\x2215"));
  // A character outside the basic plane is one '?', not one for each half of its pair.
  EXPECT_EQ(LossyUtf16ToPage(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(ToAnsi("\xF0\x9F\x98\x80"), "?");
  // Upper and lower case map onto each other: a byte's upper-case partner lowers back to it.
  for (int b = 0x80; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    const char c = static_cast<char>(b);
    const char u = AnsiUpperChar(c);
    if (u != c) {
      EXPECT_EQ(AnsiLowerChar(u), c);
    }
    EXPECT_EQ(AnsiUpperChar(AnsiLowerChar(u)), u);
  }
}

// A name text follows the running page too: what the page carries stays its bytes, the rest
// is escaped, and the W functions get back exactly the name the system gave.
TEST(AnsiTextWin, NamesEscapeWhatTheRunningPageLacks) {
  const std::wstring name = L"\x0414\x00E9\x0101\x65E5\xD83D\xDE00.com";
  const std::string text = NameFromWide(name);
  EXPECT_EQ(text, GetACP() == 1251 ? "\xC4<U+00E9><U+0101><U+65E5><U+1F600>.com"
                                   : "<U+0414>\xE9<U+0101><U+65E5><U+1F600>.com");
  EXPECT_EQ(NameToWide(text), name);
  // A lone surrogate (NTFS allows one) and a '<' (Wine's Linux names may hold one) survive too.
  const std::wstring odd = std::wstring(L"a") + wchar_t(0xDC00) + L"<b";
  EXPECT_EQ(NameToWide(NameFromWide(odd)), odd);
  EXPECT_EQ(NameFromWide(L"plain.exe"), "plain.exe");
}

// On a double-byte page (core_tests_cp932 runs this under Shift-JIS) a lead byte and its trail
// byte are one character: a trail byte 5C is no "\\" and a trail byte 41 no "A".
TEST(AnsiTextDoubleByte, FoldsAndSplitsByCharacter) {
  if (!AnsiPageIsDoubleByte()) GTEST_SKIP() << "needs a double-byte ANSI page (core_tests_cp932)";
  ASSERT_EQ(AnsiCodePage(), 932u);
  const std::string so = "\x83\x5C";  // katakana SO: its second byte is 5C
  const std::string a = "\x83\x41", other = "\x83\x61";  // two different katakana
  EXPECT_EQ(AnsiLowerCase(a), a);
  EXPECT_EQ(AnsiUpperCase(other), other);
  EXPECT_FALSE(SameText(a, other));
  EXPECT_EQ(PosText("a", a), std::string::npos);
  // Letters of the page's two-byte sets fold as the characters they are.
  EXPECT_TRUE(SameText("\x82\x60", "\x82\x81"));  // full-width A and a
  EXPECT_EQ(AnsiLowerCase("\x82\x60"), "\x82\x81");
  EXPECT_TRUE(SameText("\x84\x44", "\x84\x74"));  // Cyrillic DE and de
  EXPECT_TRUE(SameText("<U+0434>", "\x84\x44"));
  // Paths split at real separators only.
  EXPECT_EQ(ExtractFileName("C:\\a\\" + so + ".exe"), so + ".exe");
  EXPECT_EQ(ExtractFilePath("C:\\a\\" + so + ".exe"), "C:\\a\\");
  EXPECT_EQ(ExtractFileName("C:\\" + so), so);
  EXPECT_EQ(NormalizeFolderPath("C:\\" + so), "C:\\" + so + "\\");
  EXPECT_EQ(NormalizeFolderPath("C:\\" + so + "\\x"), "C:\\" + so + "\\x\\");
  EXPECT_EQ(NormalizePathNoTrailingSlash("C:\\" + so + "\\"), "C:\\" + so);
  EXPECT_EQ(PosText("\\", so), std::string::npos);
  EXPECT_EQ(FindCharOf(so + "\\", "\\"), 2u);
  EXPECT_EQ(FindLastCharOf("\\" + so, "\\"), 0u);
  // The name codec reads the page's pairs whole.
  EXPECT_EQ(NameToUtf16(so), std::u16string(u"\u30BD"));
  EXPECT_EQ(NameFromUtf16(u"\u30BD\\x"), so + "\\x");
}

}  // namespace
}  // namespace ytk
