// The file system by name text (core/text/qText.h NameFromUtf16): every open, look-up and
// listing of a file found on disk or named by the machine goes through the W functions here, so
// a name the ANSI page cannot carry, or a path past MAX_PATH, names exactly its file. A name is
// followed wherever it leads when the call runs, links and junctions included: a found file is
// deleted, moved, renamed, given attributes or written only through the changing calls of
// core/files/qFileChange.h, which reach it without following a link and change it through its
// handle. The changes by name left here (CreateFileN for writing, DeleteFileN, MoveFileExN) serve
// the writers of core/files with their scratch files and the restart entry, which is a name by
// nature; tools/by-name-changes fails on any other use outside core/files.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/qText.h"

namespace ytk {

// The UTF-16 path for a W function: the name decoded, and an absolute path of MAX_PATH - 12
// characters or more (the folder-creation limit) made full and given the "\\?\" form, which the
// W functions take up to 32767 characters. Device and "\\?\" paths pass as they are.
std::wstring WidePath(std::string_view name);

// The full path of a name text ("." and ".." resolved), as a name text; empty on failure.
std::string FullPathN(const std::string& name);
// GetFullPathNameW of a UTF-16 path; empty on failure.
std::wstring FullPathW(const std::wstring& path);

HANDLE CreateFileN(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                   SECURITY_ATTRIBUTES* security = nullptr);
DWORD GetFileAttributesN(const std::string& name);
bool GetFileAttributesExN(const std::string& name, WIN32_FILE_ATTRIBUTE_DATA* data);
bool FileExistsN(const std::string& name);  // as a file or folder
// A file, not a folder, of that name exists.
bool IsFileN(const std::string& name);
bool DeleteFileN(const std::string& name);
// To empty with MOVEFILE_DELAY_UNTIL_REBOOT: deleted at the next start.
bool MoveFileExN(const std::string& from, const std::string& to, DWORD flags);

// One entry of a folder listing, its name as a name text.
struct TNameFindData {
  WIN32_FIND_DATAW Data{};
  std::string Name;
  DWORD Attributes() const { return Data.dwFileAttributes; }
  bool IsFolder() const { return (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  uint64_t Size() const { return (uint64_t{Data.nFileSizeHigh} << 32) | Data.nFileSizeLow; }
};
// FindFirstFileW / FindNextFileW / FindClose over a pattern given as a name text.
HANDLE FindFirstFileN(const std::string& pattern, TNameFindData& found);
bool FindNextFileN(HANDLE find, TNameFindData& found);

}  // namespace ytk
#endif
