// Registry link keys as an unprivileged program makes them in its own hive: a key created with
// REG_OPTION_CREATE_LINK whose SymbolicLinkValue names any key, the machine's included. Windows
// only.
#pragma once

#include <windows.h>

#include <string>

namespace ytktest {

// Makes HKCU\Path a link to Target (a kernel path, "\Registry\Machine\..."); false when this
// registry refuses a link.
inline bool MakeUserRegistryLink(const std::wstring& path, const std::wstring& target) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // Kept without a closing NUL, as the system keeps its own.
  const LONG rc = RegSetValueExW(h, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                                 static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

// Deletes the link key itself: every Win32 delete would open it through the link and reach the
// target instead.
inline void DeleteUserRegistryLink(const std::wstring& path) {
  using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
  auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
  HKEY h = nullptr;
  if (!ntDeleteKey || RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &h) != ERROR_SUCCESS)
    return;
  ntDeleteKey(h);
  RegCloseKey(h);
}

// Whether HKCU\Path is there as a link key.
inline bool UserRegistryLinkExists(const std::wstring& path) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  const LONG rc = RegQueryValueExW(h, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
  RegCloseKey(h);
  return rc == ERROR_SUCCESS && type == REG_LINK;
}

}  // namespace ytktest
