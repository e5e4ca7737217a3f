// Whole-file reads and writes on Windows.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/files/qNameStream.h"

namespace ytk {

bool ForceFolders(const std::string& folder) { return TryForceDirectories(folder); }

namespace {
// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr size_t kMaxHandleChunk = size_t{1} << 24;
}  // namespace

bool ReadHandleAll(void* handle, void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    DWORD n = 0;
    if (!ReadFile(handle, p, static_cast<DWORD>(std::min(count, kMaxHandleChunk)), &n, nullptr) || n == 0) return false;
    p += n;
    count -= n;
  }
  return true;
}

bool WriteHandleAll(void* handle, const void* data, size_t count) {
  auto* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(handle, p, static_cast<DWORD>(std::min(count, kMaxHandleChunk)), &n, nullptr) || n == 0)
      return false;
    p += n;
    count -= n;
  }
  return true;
}

std::FILE* OpenFileN(const std::string& name, const char* mode) {
  std::wstring wideMode;
  for (const char* m = mode; *m; ++m) wideMode += static_cast<wchar_t>(static_cast<unsigned char>(*m));
  return _wfopen(WidePath(name).c_str(), wideMode.c_str());
}

std::filesystem::path NameStreamPath(const std::string& name) { return std::filesystem::path(WidePath(name)); }

bool ReadFileCapped(const std::string& fileName, uint64_t cap, std::string& bytes, bool* tooLarge) {
  bytes.clear();
  if (tooLarge) *tooLarge = false;
  HANDLE h = CreateFileN(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size) != FALSE;
  if (ok && static_cast<uint64_t>(size.QuadPart) > cap) {
    if (tooLarge) *tooLarge = true;
    ok = false;
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    ok = ReadHandleAll(h, bytes.data(), bytes.size());
  }
  CloseHandle(h);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace ytk
