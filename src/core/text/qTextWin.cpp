// The Windows half of the text helpers: every conversion by the running system's ANSI code page
// (the decision is written at core/text/qText.h).
#include <windows.h>

#include "core/text/qText.h"
#include "core/text/qTextCodePage.h"

namespace ytk {

namespace {

// CP_UTF8 takes neither flags nor a default character; every other ANSI page gets both.
bool AcpIsUtf8() { return GetACP() == CP_UTF8; }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A surrogate pair is one character, and one no ANSI page but UTF-8 holds: it becomes one '?'
// (Wine answers a default character for each half).
std::wstring OneCharPerPair(const wchar_t* wide, size_t size) {
  std::wstring out;
  out.reserve(size);
  for (size_t k = 0; k < size; ++k) {
    const bool pair = k + 1 < size && IsHighSurrogate(wide[k]) && IsLowSurrogate(wide[k + 1]);
    out.push_back(pair ? L'?' : wide[k]);
    if (pair) ++k;
  }
  return out;
}

std::string WideBufferToAnsi(const wchar_t* wide, size_t size) {
  if (size == 0) return {};
  std::wstring single;
  if (!AcpIsUtf8()) {
    single = OneCharPerPair(wide, size);
    wide = single.data();
    size = single.size();
  }
  const int len = static_cast<int>(size);
  // No best fit: a character the code page lacks is '?', never a look-alike such as "/" for
  // U+2215, which would change what a path names.
  const DWORD flags = AcpIsUtf8() ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = AcpIsUtf8() ? nullptr : "?";
  const int n = WideCharToMultiByte(CP_ACP, flags, wide, len, nullptr, 0, fallback, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide, len, out.data(), n, fallback, nullptr);
  return out;
}

std::wstring AnsiToWideBuffer(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int len = static_cast<int>(ansi.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, out.data(), n);
  return out;
}

// One byte of the page as a character, or 0 when it is no character by itself (a lead byte of
// a double-byte page, an unassigned byte).
wchar_t ByteChar(uint8_t b) {
  const char c = static_cast<char>(b);
  wchar_t w = 0;
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) == 1 ? w : 0;
}

// The byte of a character, or -1 when the page has no single byte for it.
int CharByte(wchar_t w) {
  char c = 0;
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &w, 1, &c, 1, nullptr, &lossy);
  return n == 1 && !lossy ? static_cast<uint8_t>(c) : -1;
}

}  // namespace

uint32_t AnsiCodePage() { return GetACP(); }
uint32_t OemCodePage() { return GetOEMCP(); }

std::u16string LossyPageToUtf16(std::string_view ansi) {
  const std::wstring w = AnsiToWideBuffer(ansi);
  return std::u16string(w.begin(), w.end());
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage) {
  if (bytes.empty()) return {};
  const int len = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), len, reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

std::string LossyUtf16ToPage(std::u16string_view utf16) {
  const std::wstring w(utf16.begin(), utf16.end());
  return WideBufferToAnsi(w.data(), w.size());
}

std::string LossyWideToPage(std::wstring_view wide) { return WideBufferToAnsi(wide.data(), wide.size()); }

std::string LossyWideToPage(const wchar_t* zeroTerminated) {
  return zeroTerminated ? LossyWideToPage(std::wstring_view(zeroTerminated)) : std::string();
}

std::wstring LossyPageToWide(std::string_view ansi) { return AnsiToWideBuffer(ansi); }

std::string NameFromWide(std::wstring_view wide) {
  return NameFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string NameFromWide(const wchar_t* zeroTerminated) {
  return zeroTerminated ? NameFromWide(std::wstring_view(zeroTerminated)) : std::string();
}

std::wstring NameToWide(std::string_view name) {
  const std::u16string w = NameToUtf16(name);
  return std::wstring(w.begin(), w.end());
}

std::string TextFromWide(std::wstring_view wide) {
  return TextFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}


std::string TextListFromWide(std::wstring_view wide) {
  return TextListFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring TextListToWide(std::string_view text) {
  const std::u16string w = TextListToUtf16(text);
  return std::wstring(w.begin(), w.end());
}

void FillAnsiLeadBytes(std::array<bool, 256>& lead) {
  for (int b = 0; b < 256; ++b) lead[b] = !AcpIsUtf8() && IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b));
}

void FillUnicodeCaseTables(std::vector<char16_t>& upper, std::vector<char16_t>& lower) {
  upper.resize(0x10000);
  lower.resize(0x10000);
  for (size_t c = 0; c < 0x10000; ++c) upper[c] = lower[c] = static_cast<char16_t>(c);
  // Two ranges around the surrogates, which map to themselves.
  const size_t ranges[][2] = {{0, 0xD800}, {0xE000, 0x10000}};
  for (const auto& r : ranges) {
    const int n = static_cast<int>(r[1] - r[0]);
    std::wstring in(static_cast<size_t>(n), L'\0');
    for (int k = 0; k < n; ++k) in[static_cast<size_t>(k)] = static_cast<wchar_t>(r[0] + static_cast<size_t>(k));
    std::wstring up(in.size(), L'\0'), low(in.size(), L'\0');
    // One unit in, one unit out: a mapping that changes the length is not a simple one.
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in.data(), n, up.data(), n, nullptr, nullptr, 0) == n)
      for (int k = 0; k < n; ++k) upper[r[0] + static_cast<size_t>(k)] = static_cast<char16_t>(up[static_cast<size_t>(k)]);
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.data(), n, low.data(), n, nullptr, nullptr, 0) == n)
      for (int k = 0; k < n; ++k) lower[r[0] + static_cast<size_t>(k)] = static_cast<char16_t>(low[static_cast<size_t>(k)]);
  }
}

void FillAnsiCaseTables(TAnsiCaseTable& upper, TAnsiCaseTable& lower) {
  for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    upper[c] = static_cast<uint8_t>(c - 'a' + 'A');
    lower[c - 'a' + 'A'] = static_cast<uint8_t>(c);
  }
  // On a double-byte page a byte above 0x7F is half of a character: it is left as it is.
  CPINFO info{};
  if (AcpIsUtf8() || !GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return;
  for (int b = 0x80; b < 0x100; ++b) {
    const wchar_t w = ByteChar(static_cast<uint8_t>(b));
    if (w == 0) continue;
    wchar_t u = w, l = w;
    CharUpperBuffW(&u, 1);
    CharLowerBuffW(&l, 1);
    // A partner outside the page (such as U+039C for the micro sign) leaves the byte unfolded.
    const int ub = u != w ? CharByte(u) : -1;
    const int lb = l != w ? CharByte(l) : -1;
    if (ub >= 0) upper[b] = static_cast<uint8_t>(ub);
    if (lb >= 0) lower[b] = static_cast<uint8_t>(lb);
  }
}

}  // namespace ytk
