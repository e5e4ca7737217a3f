// Quarantine archives: the store read as the viewer reads it, packed with the project's ZIP writer.
#include "engine/removal/qQuarantineArchive.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "archive/ZipWriter.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {

namespace {

// ZipWriter keeps the archive in memory and its fields are 32-bit: a member is bounded anyway.
constexpr uint64_t kMaxMemberBytes = 0xFFFFFFFFull;

struct TFileBytes {
  std::string Data;
  uint16_t DosTime = 0, DosDate = 0x21;
};

// The whole file, opened with every kind of sharing so a file in use by the store still reads.
bool ReadShared(const std::string& path, TFileBytes& out) {
  HANDLE h = CreateFileN(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size{};
  FILETIME written{}, local{};
  if (GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) <= kMaxMemberBytes) {
    out.Data.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    ok = true;
    while (done < out.Data.size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(out.Data.size() - done, 1u << 20));
      if (!ReadFile(h, out.Data.data() + done, want, &got, nullptr) || got == 0) {
        ok = false;
        break;
      }
      done += got;
    }
    if (GetFileTime(h, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
      FileTimeToDosDateTime(&local, &out.DosDate, &out.DosTime);
  }
  CloseHandle(h);
  return ok;
}

std::string SideValue(const std::string& sideText, const char* key) {
  return IniTextValue(sideText, "InfectedFile", key);
}

}  // namespace

std::string ArchivePasswordFromIni(const std::string& iniPath) {
  wchar_t buf[512] = {};
  const DWORD n = GetPrivateProfileStringW(L"Quarantine", L"ArchivePassword", NameToWide(kDefaultArchivePassword).c_str(),
                                           buf, 512, WidePath(iniPath).c_str());
  return TextFromWide(std::wstring_view(buf, n));
}

std::string QuarantineArchivePassword() {
  const std::string exe = GetModuleFileNameN();
  if (exe.empty()) return kDefaultArchivePassword;
  return ArchivePasswordFromIni(ChangeFileExt(exe, ".ini"));
}

std::vector<std::string> QuarantineStoreFolders(const std::string& base) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(NormalizeFolderPath(base) + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string n = NameFromWide(fd.cFileName);
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n != "." && n != "..") names.push_back(n);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<TQuarantineArchiveItem> QuarantineFolderItems(const std::string& base, const std::string& folder) {
  std::vector<TQuarantineArchiveItem> items;
  if (Trim(folder).empty()) return items;
  const std::string dir = NormalizeFolderPath(base) + folder + "\\";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(dir + "*.ini").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return items;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    TQuarantineArchiveItem item{folder, NameFromWide(fd.cFileName), ""};
    TFileBytes side;
    if (ReadShared(dir + item.SideFile, side)) item.DataFile = ExtractFileName(SideValue(side.Data, "Infected"));
    items.push_back(item);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(items.begin(), items.end(),
            [](const TQuarantineArchiveItem& a, const TQuarantineArchiveItem& b) { return a.SideFile < b.SideFile; });
  return items;
}

void ZipQuarantineFiles(const std::string& base, const std::vector<TQuarantineArchiveItem>& items,
                        const std::string& archive, const std::string& password, const std::string& infoFiles) {
  const std::string root = NormalizeFolderPath(base);
  archive::ZipWriter zip(password);
  auto add = [&](const std::string& path, const std::string& entry, bool required) {
    TFileBytes f;
    if (!ReadShared(path, f)) {
      if (required) throw std::runtime_error("cannot read " + path);
      return;
    }
    if (!zip.Add(entry, ByteView(reinterpret_cast<const uint8_t*>(f.Data.data()), f.Data.size()), f.DosTime,
                 f.DosDate))
      throw std::runtime_error("cannot add " + path + " to " + archive);
  };
  for (const TQuarantineArchiveItem& item : items) {
    const std::string dir = root + item.Folder + "\\";
    if (!item.DataFile.empty()) add(dir + item.DataFile, item.Folder + "/" + item.DataFile, true);
    add(dir + item.SideFile, item.Folder + "/" + item.SideFile, true);
  }
  const std::string list = Trim(infoFiles) + ";";
  size_t from = 0;
  for (size_t semi; (semi = list.find(';', from)) != std::string::npos; from = semi + 1) {
    const std::string name = Trim(list.substr(from, semi - from));
    if (!name.empty()) add(name, "INFO/" + ExtractFileName(name), false);
  }
  const std::string folder = ExtractFilePath(archive);
  if (!folder.empty()) TryForceDirectories(folder);
  DeleteFileAt(archive);
  const std::string bytes = zip.Finish();
  if (!WriteFileReplacing(archive, bytes)) throw std::runtime_error("cannot write " + archive);
}

bool CreateFolderArchive(const TRemovalSettings& settings, const std::string& storeName, const std::string& archive,
                         const std::string& password, const std::string& infoFiles) {
  const std::string base = GetWorkFolder(settings, storeName, true);
  const std::vector<std::string> folders = QuarantineStoreFolders(base);
  std::vector<TQuarantineArchiveItem> items;
  if (!folders.empty()) items = QuarantineFolderItems(base, folders.back());
  ZipQuarantineFiles(base, items, archive, password, infoFiles);
  return true;
}

}  // namespace ytk
