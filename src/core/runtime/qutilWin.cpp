// The Windows half of qutil: the system folders and starting programs.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "core/text/qText.h"
#include "core/runtime/qutil.h"

namespace ytk {

namespace {

// A buffer that grows until the answer fits: these calls report the size they need (with the
// terminator) when the buffer is too small, and that number must not be taken as a length.
// The folder can change between two calls, hence a few rounds.
constexpr int kMaxFolderQueryRounds = 4;

template <typename Query>
std::string QueryFolder(DWORD firstSize, Query query) {
  DWORD size = firstSize;
  for (int round = 0; round < kMaxFolderQueryRounds; ++round) {
    std::wstring buf(size, L'\0');
    DWORD n = query(buf.data(), size);
    if (n == 0) return std::string();
    if (n < size) {
      buf.resize(n);
      return NormalizeFolderPath(NameFromWide(buf));
    }
    size = n + 1;
  }
  return std::string();
}

}  // namespace

std::string GetSystemFolder() {
  return QueryFolder(300, [](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
}

std::string GetWindowsFolder() {
  return QueryFolder(300, [](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
}

std::string GetTempFolder() {
  return QueryFolder(1024, [](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
}

std::string GetModuleFileNameN(uint64_t module) {
  // The call cuts a long path to the buffer and says so only by filling it.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::wstring buf(size, L'\0');
    const DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(module)), buf.data(), size);
    if (n == 0) return std::string();
    if (n < size) {
      buf.resize(n);
      return NameFromWide(buf);
    }
  }
  return std::string();
}

bool RunProgram(const std::string& fileName, const std::string& parameters, const std::string& folder, int32_t showCmd,
                uint32_t* error) {
  const std::wstring file = NameToWide(fileName), dir = NameToWide(folder);
  std::wstring cmd = L"\"" + file + L"\"" + (parameters.empty() ? std::wstring() : L" " + NameToWide(parameters));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showCmd);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(file.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : dir.c_str(), &si, &pi)) {
    if (error) *error = GetLastError();
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace ytk
