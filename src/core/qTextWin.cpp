// The Windows half of the text helpers: Win32 text in the system's ANSI code page (core/qText.h).
#include <windows.h>

#include "core/qText.h"

namespace ytk {

std::string WideToAnsi(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int len = static_cast<int>(wide.size());
  // No best fit: a character the code page lacks is '?', never a look-alike such as "/" for
  // U+2215, which would change what a path names.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), len, nullptr, 0, "?", nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), len, out.data(), n, "?", nullptr);
  return out;
}

std::string WideToAnsi(const wchar_t* zeroTerminated) {
  return zeroTerminated ? WideToAnsi(std::wstring_view(zeroTerminated)) : std::string();
}

std::wstring AnsiToWide(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int len = static_cast<int>(ansi.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, out.data(), n);
  return out;
}

}  // namespace ytk
