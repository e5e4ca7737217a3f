// Windows only. What the sources of the standard and common controls share; for those sources
// alone, not for the users of the controls.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

namespace ytk::forms {

inline constexpr DWORD kVisible = WS_VISIBLE;

inline std::string WindowText(HWND h) {
  if (!h) return std::string();
  int n = GetWindowTextLengthA(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

// The button-up goes into the queue first: the controls' own drag detection, run inside
// button-down, waits for it there.
inline void UserClick(HWND h, int x, int y) {
  PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}
inline void UserRightClick(HWND h, int x, int y) {
  PostMessageA(h, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
  SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
}

}  // namespace ytk::forms
