// The script file search over FindFirstFileW, names as name texts.
#include "core/files/qFileSearch.h"
#include "core/files/qNameFile.h"

#include <windows.h>

namespace ytk {

namespace {

// FILETIME of 1899-12-30 00:00, the date-time epoch, and 100 ns units per day.
constexpr uint64_t kDateTimeEpochFileTime = 94353120000000000ull;
constexpr double kFileTimeUnitsPerDay = 864000000000.0;

}  // namespace

uint64_t FileTimeToU64(const FILETIME& fileTime) {
  return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

TDateTime LocalDateTimeFromFileTime(uint64_t fileTime) {
  if (fileTime == 0) return 0;
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  FILETIME local{};
  if (!FileTimeToLocalFileTime(&utc, &local)) return 0;
  const double units = static_cast<double>(FileTimeToU64(local)) - static_cast<double>(kDateTimeEpochFileTime);
  return units / kFileTimeUnitsPerDay;
}

TFileSearch::~TFileSearch() { FindClose(); }

void TFileSearch::Take(const void* findData) {
  const auto* fd = static_cast<const WIN32_FIND_DATAW*>(findData);
  attr_ = fd->dwFileAttributes;
  name_ = NameFromWide(fd->cFileName);
  created_ = LocalDateTimeFromFileTime(FileTimeToU64(fd->ftCreationTime));
  written_ = LocalDateTimeFromFileTime(FileTimeToU64(fd->ftLastWriteTime));
  accessed_ = LocalDateTimeFromFileTime(FileTimeToU64(fd->ftLastAccessTime));
}

bool TFileSearch::FindFirst(const std::string& mask) {
  FindClose();
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(WidePath(mask).c_str(), &fd);
  found_ = h != INVALID_HANDLE_VALUE;
  if (found_) {
    handle_ = h;
    Take(&fd);
  }
  return found_;
}

bool TFileSearch::FindNext() {
  found_ = false;
  if (handle_ == nullptr) return false;
  WIN32_FIND_DATAW fd{};
  found_ = FindNextFileW(static_cast<HANDLE>(handle_), &fd) != 0;
  if (found_) Take(&fd);
  return found_;
}

bool TFileSearch::FindClose() {
  if (handle_ != nullptr) ::FindClose(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  found_ = false;
  return true;
}

}  // namespace ytk
