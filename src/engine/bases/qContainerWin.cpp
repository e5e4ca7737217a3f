// The container of the program file: resource type "DB", name "X", embedded at build time.
#include <windows.h>

#include "core/files/qFileNames.h"
#include "engine/bases/qContainer.h"
#include "core/files/qNameFile.h"

namespace ytk {

bool PlatformContainerBytes(ByteView* container) {
  *container = ByteView();
  HRSRC r = FindResourceA(nullptr, "X", "DB");
  if (!r) return false;
  HGLOBAL g = LoadResource(nullptr, r);
  DWORD size = SizeofResource(nullptr, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p || size == 0) return false;
  // A resource stays mapped for the life of the module, so the view never dangles.
  *container = ByteView(p, size);
  return true;
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  const std::vector<std::string> masks{mask};
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(WidePath(NormalizeFolderPath(folder) + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (MatchesMaskList(NameFromWide(fd.cFileName), masks)) names.push_back(NameFromWide(fd.cFileName));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

}  // namespace ytk
