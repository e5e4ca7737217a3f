// The Windows half of qFileNames: a path inside a folder as Windows resolves it, and folder chains.
#include <windows.h>

#include <string>
#include <vector>

#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

bool IsFolder(const std::string& path) {
  DWORD a = GetFileAttributesN(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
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
  // Walk up to the first folder that exists, then create the missing ones downwards.
  std::vector<std::string> missing;
  std::string cur = target;
  for (;;) {
    DWORD a = GetFileAttributesN(cur);
    if (a != INVALID_FILE_ATTRIBUTES) {
      if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return false;  // a file stands in the way
      break;
    }
    missing.push_back(cur);
    size_t slash = FindLastCharOf(cur, "\\");
    // Stop at a drive ("C:", "\\") or the server part of a network path: those are not created.
    if (slash == std::string::npos || slash == 0 || cur[slash - 1] == ':' || cur[slash - 1] == '\\') break;
    if (cur[0] == '\\' && cur[1] == '\\' && FindCharOf(cur, "\\", 2) == slash) break;
    cur.resize(slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryN(*it) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return IsFolder(target);
}

}  // namespace ytk
