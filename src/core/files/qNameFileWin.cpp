// The W functions by name text, with the long-path form.
#include "core/files/qNameFile.h"

#include "core/text/qText.h"

namespace ytk {

namespace {

// Below this the plain form works everywhere; CreateDirectoryW refuses MAX_PATH - 12 already.
constexpr size_t kLongPathChars = MAX_PATH - 12;

void FillName(TNameFindData& found) { found.Name = NameFromWide(found.Data.cFileName); }

}  // namespace

std::wstring WidePath(std::string_view name) {
  std::wstring w = NameToWide(name);
  if (w.size() < kLongPathChars) return w;
  if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
  const bool drive = w.size() > 2 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
  const bool unc = w.size() > 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/');
  if (!drive && !unc) return w;
  // The "\\?\" form is taken as it stands: "/", "." and ".." are resolved first.
  const std::wstring full = FullPathW(w);
  if (full.empty()) return w;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring FullPathW(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::wstring();
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return std::wstring();
  full.resize(got);
  return full;
}

std::string FullPathN(const std::string& name) {
  const std::wstring full = FullPathW(NameToWide(name));
  return full.empty() ? std::string() : NameFromWide(full);
}

HANDLE CreateFileN(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                   SECURITY_ATTRIBUTES* security) {
  return CreateFileW(WidePath(name).c_str(), access, share, security, disposition, flags, nullptr);
}

DWORD GetFileAttributesN(const std::string& name) { return GetFileAttributesW(WidePath(name).c_str()); }

bool GetFileAttributesExN(const std::string& name, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return GetFileAttributesExW(WidePath(name).c_str(), GetFileExInfoStandard, data) != 0;
}

bool FileExistsN(const std::string& name) { return GetFileAttributesN(name) != INVALID_FILE_ATTRIBUTES; }

bool IsFileN(const std::string& name) {
  const DWORD a = GetFileAttributesN(name);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileN(const std::string& name) { return DeleteFileW(WidePath(name).c_str()) != 0; }

bool MoveFileExN(const std::string& from, const std::string& to, DWORD flags) {
  const std::wstring target = WidePath(to);
  return MoveFileExW(WidePath(from).c_str(), to.empty() ? nullptr : target.c_str(), flags) != 0;
}

HANDLE FindFirstFileN(const std::string& pattern, TNameFindData& found) {
  HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &found.Data);
  if (h != INVALID_HANDLE_VALUE) FillName(found);
  return h;
}

bool FindNextFileN(HANDLE find, TNameFindData& found) {
  if (!FindNextFileW(find, &found.Data)) return false;
  FillName(found);
  return true;
}

}  // namespace ytk
