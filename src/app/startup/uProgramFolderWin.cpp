// The walk over the program folder's objects whose security decides what the program may take
// from there.
#include "app/startup/uProgramFolder.h"

#include <windows.h>

#include "app/startup/uStartup.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytk::app {

TSecurityReaderFn& ProgramFolderSecurityReader = ObjectSecurityReader;

namespace {

// A base folder holds some dozens of files; one with more is not walked to the end but counted
// as open, so a folder stuffed with names cannot stretch the start.
constexpr size_t kMaxJudgedFolderFiles = 4096;

// The name as the security calls take a folder: without its trailing separator, except a
// drive's root, where "C:" alone would name the drive's current folder.
std::string ObjectName(const std::string& name) {
  std::string n = name;
  while (n.size() > 3 && (n.back() == '\\' || n.back() == '/')) n.pop_back();
  return n;
}

}  // namespace

std::string FirstOpenProgramObject(const std::string& exe, const TSecurityReader& read) {
  const std::string folder = ExtractFilePath(exe);
  const std::string folderName = ObjectName(folder);
  // The folder itself must be read: a missing one is no folder the program came from.
  const TObjectSecurity own = read(folderName);
  if (own.Read != TObjectSecurity::TRead::kRead || OpenToOthers(own)) return folderName;
  for (const char* ext : {".prf", ".loc", ".ini"}) {
    const std::string file = WithExtension(exe, ext);
    if (OpenToOthers(read(file))) return file;
  }
  const std::string base = folder + "BASE";
  const TObjectSecurity baseSecurity = read(base);
  if (baseSecurity.Read == TObjectSecurity::TRead::kMissing) return std::string();
  if (OpenToOthers(baseSecurity)) return base;
  TNameFindData found;
  HANDLE find = FindFirstFileN(base + "\\*", found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? std::string() : base;
  std::string open;
  size_t judged = 0;
  for (;;) {
    if (!found.IsFolder()) {
      const std::string file = base + "\\" + found.Name;
      if (++judged > kMaxJudgedFolderFiles) open = base;
      else if (OpenToOthers(read(file))) open = file;
      if (!open.empty()) break;
    }
    if (!FindNextFileN(find, found)) {
      // A listing cut short leaves files unjudged.
      if (GetLastError() != ERROR_NO_MORE_FILES) open = base;
      break;
    }
  }
  FindClose(find);
  return open;
}

}  // namespace ytk::app
