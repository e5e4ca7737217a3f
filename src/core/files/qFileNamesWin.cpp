// The Windows half of qFileNames: the system's folders, a path inside a folder as Windows
// resolves it, and folder chains.
#include <windows.h>

#include <string>

#include "core/files/qFileNames.h"
#include "core/files/qFileChange.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"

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

bool FullPathInsideFolder(const std::string& folder, const std::string& path) {
  std::wstring root = FullPathW(NameToWide(folder));
  const std::wstring full = FullPathW(NameToWide(path));
  if (root.empty() || full.empty()) return false;
  if (root.back() != L'\\') root += L'\\';
  if (full.size() <= root.size()) return false;
  // As the file system compares names: by character, letter case aside.
  const int n = static_cast<int>(root.size());
  return CompareStringOrdinal(full.data(), n, root.data(), n, TRUE) == CSTR_EQUAL;
}

bool TryForceDirectories(const std::string& path) {
  std::string target = NormalizePathNoTrailingSlash(path);
  if (target.empty()) return false;
  if (target.size() == 2 && target[1] == ':') target += '\\';  // a drive's root, not its current folder
  return ForceFoldersAt(target) == TObjectCheck::kSame;
}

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

}  // namespace ytk
