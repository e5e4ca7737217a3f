// A file-search object for scripts: FindFirst / FindNext / FindClose over one directory search,
// with the last entry's name, attributes and local times as read-only properties.
#pragma once

#include <cstdint>
#include <string>

namespace ytk {

// Days since 1899-12-30 with the time of day as fraction (the script language's date-time).
using TDateTime = double;

class TFileSearch {
 public:
  TFileSearch() = default;
  ~TFileSearch();
  TFileSearch(const TFileSearch&) = delete;
  TFileSearch& operator=(const TFileSearch&) = delete;

  // Every attribute: files and folders, hidden and system ones included.
  bool FindFirst(const std::string& mask);
  bool FindNext();
  bool FindClose();

  // The last entry found; a failed FindFirst or FindNext leaves them as they were.
  bool Found() const { return found_; }
  bool ISDir() const { return (attr_ & 0x10) != 0; }
  const std::string& FileName() const { return name_; }
  int32_t FileAttr() const { return static_cast<int32_t>(attr_); }
  TDateTime FileTime() const { return created_; }  // creation time, local
  TDateTime FileLastWriteTime() const { return written_; }
  TDateTime FileLastAccessTime() const { return accessed_; }

 private:
  void Take(const void* findData);

  void* handle_ = nullptr;  // the search handle, null when none is open
  bool found_ = false;
  uint32_t attr_ = 0;
  std::string name_;
  TDateTime created_ = 0;
  TDateTime written_ = 0;
  TDateTime accessed_ = 0;
};

// A FILETIME (100 ns since 1601, UTC) as local date-time; 0 for a zero time.
TDateTime LocalDateTimeFromFileTime(uint64_t fileTime);

}  // namespace ytk

#ifdef _WIN32
// Named without windows.h, which the portable sources that include this header do not take.
struct _FILETIME;

namespace ytk {

// A FILETIME's two halves as the one number LocalDateTimeFromFileTime takes.
uint64_t FileTimeToU64(const _FILETIME& fileTime);

}  // namespace ytk
#endif
