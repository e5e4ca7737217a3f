// The writer on Windows.
#include <windows.h>

#include "core/files/qFileWriter.h"
#include "core/files/qNameFile.h"

namespace ytk {

namespace {

bool WriteAll(HANDLE h, const void* data, size_t count) {
  auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(count > (1u << 24) ? (1u << 24) : count);
    DWORD n = 0;
    if (!WriteFile(h, p, chunk, &n, nullptr) || n == 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

}  // namespace

TReplacingFile::TReplacingFile(std::string fileName) : name_(std::move(fileName)) {}

TReplacingFile::~TReplacingFile() { Discard(); }

bool TReplacingFile::Open() {
  if (handle_ != -1) return true;
  for (int attempt = 0; attempt < 16; ++attempt) {
    scratch_ = ScratchNameBeside(name_, GetCurrentProcessId());
    // CREATE_NEW makes the file or fails: it never opens what stands at the name, a link included.
    HANDLE h = CreateFileN(scratch_, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      return true;
    }
    error_ = GetLastError();
    if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) break;
  }
  scratch_.clear();
  failed_ = true;
  return false;
}

bool TReplacingFile::Write(const void* data, size_t count) {
  if (handle_ == -1 || failed_) return false;
  if (WriteAll(reinterpret_cast<HANDLE>(handle_), data, count)) return true;
  error_ = GetLastError();
  failed_ = true;
  return false;
}

bool TReplacingFile::Commit() {
  if (handle_ == -1 || failed_) {
    Discard();
    return false;
  }
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  bool ok = FlushFileBuffers(h) != 0;
  if (!ok) error_ = GetLastError();
  if (!CloseHandle(h) && ok) {
    error_ = GetLastError();
    ok = false;
  }
  // Replacing moves the new file into the name's place: a link there is replaced, not followed.
  if (ok && !MoveFileExN(scratch_, name_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error_ = GetLastError();
    ok = false;
  }
  if (ok) scratch_.clear();
  else Discard();
  return ok;
}

void TReplacingFile::Discard() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!scratch_.empty()) {
    const DWORD error = GetLastError();
    DeleteFileN(scratch_);
    SetLastError(error);
  }
  scratch_.clear();
}

namespace {

std::wstring FinalPathOf(HANDLE h) {
  std::wstring path(512, L'\0');
  for (int i = 0; i < 2; ++i) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
  return {};
}

// Whether the open file is the very entry of its folder that the name gives, not a file a link
// at the name leads to. With FILE_FLAG_OPEN_REPARSE_POINT Windows opens a link itself, which the
// attribute shows; a host that follows links anyway (Wine, with a Unix symbolic link) still gives
// the final path of the file it opened, which is then not the folder's entry. Unknown (a file
// system without final paths) counts as the entry: the flag and the attribute stand.
bool IsTheFolderEntry(HANDLE file, const std::string& fileName) {
  const std::wstring opened = FinalPathOf(file);
  if (opened.empty()) return true;
  const std::string full = FullPathN(fileName);
  const std::wstring wide = WidePath(full.empty() ? fileName : full);
  const size_t cut = wide.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return true;
  std::wstring folderPath = wide.substr(0, cut);
  if (folderPath.empty() || folderPath.back() == L':') folderPath += L'\\';
  HANDLE folder =
      CreateFileW(folderPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return true;
  std::wstring expected = FinalPathOf(folder);
  CloseHandle(folder);
  if (expected.empty()) return true;
  // The entry's own name as its folder lists it (a short name or another case given).
  std::wstring leaf = wide.substr(cut + 1);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(wide.c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    leaf = found.cFileName;
    FindClose(find);
  }
  if (expected.back() != L'\\') expected += L'\\';
  expected += leaf;
  return CompareStringOrdinal(opened.data(), static_cast<int>(opened.size()), expected.data(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

HANDLE OpenForAppend(const std::string& fileName, DWORD disposition) {
  return CreateFileN(fileName, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

}  // namespace

bool AppendFileNoLink(const std::string& fileName, const std::string& bytes, TAppendRefusal* refused) {
  if (refused) *refused = TAppendRefusal::None;
  HANDLE h = OpenForAppend(fileName, OPEN_EXISTING);
  // Made only where nothing stands: a host that follows a dangling link would make its target.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    h = OpenForAppend(fileName, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
      h = OpenForAppend(fileName, OPEN_EXISTING);
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  TAppendRefusal why = TAppendRefusal::None;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
            GetFileInformationByHandle(h, &info) && !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (ok && ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsTheFolderEntry(h, fileName)))
    why = TAppendRefusal::Link;
  else if (ok && info.nNumberOfLinks > 1) why = TAppendRefusal::HardLinks;
  ok = ok && why == TAppendRefusal::None && WriteAll(h, bytes.data(), bytes.size());
  ok = CloseHandle(h) && ok;
  if (refused) *refused = why;
  return ok;
}

}  // namespace ytk
