// Links planted by a test, as a user would put one where a found folder or file was: under Wine a
// Unix symbolic link made by the system's own ln (Wine reports one to a folder as a reparse
// point, and opens through any), on Windows a symbolic link.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace ytktest {

// The Unix path Wine gives a Windows path (ASCII); empty outside Wine.
inline std::string WineUnixPath(const std::string& windowsPath) {
  using Fn = char*(CDECL*)(LPCWSTR);
  const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return std::string();
  const std::wstring w(windowsPath.begin(), windowsPath.end());
  char* unixPath = fn(w.c_str());
  if (!unixPath) return std::string();
  std::string out = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return out;
}

// Waits up to five seconds for a name to be there (or gone): Wine runs a Unix program detached,
// and its process handle is signalled before the program is done.
inline bool AwaitName(const std::string& name, bool there) {
  for (int i = 0; i < 500; ++i) {
    if ((GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) == there) return true;
    Sleep(10);
  }
  return false;
}

// Runs a Unix program of the machine under Wine.
inline bool RunUnixProgram(const wchar_t* program, const std::string& commandLine) {
  std::wstring cmd(commandLine.begin(), commandLine.end());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Link (not there yet) made a link to the folder or file Target; true when the name is there.
inline bool PlantLink(const std::string& link, const std::string& target, bool folder) {
  const std::string unixLink = WineUnixPath(link), unixTarget = WineUnixPath(target);
  if (!unixLink.empty() && !unixTarget.empty()) {
    RunUnixProgram(L"Z:\\bin\\ln", "ln -s \"" + unixTarget + "\" \"" + unixLink + "\"");
    return AwaitName(link, true);
  }
  CreateSymbolicLinkA(link.c_str(), target.c_str(), folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The link itself removed, never what it names.
inline void RemoveLink(const std::string& link) {
  const std::string unixLink = WineUnixPath(link);
  if (!unixLink.empty()) {
    RunUnixProgram(L"Z:\\bin\\rm", "rm -f \"" + unixLink + "\"");
    AwaitName(link, false);
  } else if (!RemoveDirectoryA(link.c_str())) {
    DeleteFileA(link.c_str());
  }
}

}  // namespace ytktest
#endif
