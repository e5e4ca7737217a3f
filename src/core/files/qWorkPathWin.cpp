// Work folders on Windows: each part made with CreateDirectoryW, opened without following a
// reparse point, and known by the final path the system gives for the open handle.
#include <windows.h>

#include <vector>

#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/files/qWorkPath.h"
#include "core/files/qFileNames.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

using TWhy = TWorkPathCheck::TWhy;

struct THeld {
  std::vector<HANDLE> handles;
  ~THeld() {
    for (HANDLE h : handles) CloseHandle(h);
  }
};

// Opens Path as a folder without following a link and checks, by the final path the system
// gives for the handle, that no part of it leads elsewhere. The handle shares no deletion, so
// the part cannot be moved aside while the chain below it is made.
TWhy OpenPart(const std::string& path, THeld& held) {
  const std::wstring wide = WidePath(path);
  // Wine opens the target of a link even when asked not to; its attributes still show it.
  const DWORD a = GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return TWhy::kFailed;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return TWhy::kLink;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return TWhy::kNotFolder;
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return TWhy::kFailed;
  held.handles.push_back(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return TWhy::kFailed;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TWhy::kLink;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return TWhy::kNotFolder;
  switch (CheckOpenHandle(h, path, nullptr)) {
    case TObjectCheck::kSame: return TWhy::kNone;
    case TObjectCheck::kLinkOnPath:
    case TObjectCheck::kNotSame: return TWhy::kLink;
    default: return TWhy::kFailed;
  }
}

bool FullForm(const std::string& p) {
  return (p.size() >= 3 && p[1] == ':' && p[2] == '\\') || (p.size() > 2 && p[0] == '\\' && p[1] == '\\');
}

}  // namespace

TWorkPathCheck MakeWorkPath(const std::string& root, const std::string& folder) {
  TWorkPathCheck c;
  const std::string r = NormalizePathNoTrailingSlash(root);
  const std::string f = NormalizePathNoTrailingSlash(folder);
  c.Part = f;
  if (!FullForm(r) || r.rfind("\\\\?\\", 0) == 0 || r.rfind("\\\\.\\", 0) == 0) return c;
  if (!SameText(f, r) && (f.size() <= r.size() + 1 || !SameText(f.substr(0, r.size()), r) || f[r.size()] != '\\')) {
    c.Why = TWhy::kOutside;
    return c;
  }
  // A root not made yet is made the same way from the nearest folder of it that exists.
  std::string start = r;
  while (GetFileAttributesW(WidePath(start).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = start.find_last_of('\\');
    if (cut == std::string::npos || cut < 3 || (start[0] == '\\' && cut <= start.find('\\', 2))) return c;
    start.resize(cut);
  }
  std::vector<std::string> pieces;
  if (!SameText(f, start)) {
    const std::string rest = f.substr(start.size() + 1);
    for (size_t from = 0;;) {
      const size_t cut = rest.find('\\', from);
      pieces.push_back(rest.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
    for (const std::string& p : pieces)
      if (p.empty() || p == "." || p == ".." || p.find_first_of(":/") != std::string::npos) {
        c.Why = TWhy::kOutside;
        return c;
      }
  }
  THeld held;
  // The root by its long form: a link anywhere above it makes the final path another one.
  c.Part = start;
  c.Why = OpenPart(start, held);
  if (!c.Ok()) return c;
  std::string path = start;
  for (const std::string& p : pieces) {
    path += "\\" + p;
    c.Part = path;
    if (!CreateDirectoryW(WidePath(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      c.Why = GetLastError() == ERROR_PATH_NOT_FOUND ? TWhy::kLink : TWhy::kFailed;
      return c;
    }
    c.Why = OpenPart(path, held);
    if (!c.Ok()) return c;
  }
  c.Part = f;
  return c;
}

std::string MachineTempFolder() {
  const std::string windows = GetWindowsFolder();
  return windows.empty() ? std::string() : windows + "Temp\\";
}

}  // namespace ytk
