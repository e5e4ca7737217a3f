// ytkunrar.dll: the project's RAR library (archive/UnrarLib.h) behind the published entry
// points, with the Windows pieces it needs: OEM names and archives opened by UTF-16 name.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archive/UnrarLib.h"

namespace {
namespace a = ytk::archive;

// Converts in two calls, the first only measuring; empty input or a failed measurement gives an
// empty string.
std::u16string OemToWide(const std::string& oem) {
  if (oem.empty()) return std::u16string();
  // The length is passed explicitly, so n counts no terminating NUL: three single-byte characters
  // give n = 3 and a string of size 3.
  int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
  std::u16string w(n > 0 ? static_cast<size_t>(n) : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), reinterpret_cast<wchar_t*>(w.data()), n);
  return w;
}

// The cast relies on wchar_t being 16 bits wide on Windows; the result is null when the open
// fails.
std::FILE* OpenWide(const a::RarWChar* name) { return _wfopen(reinterpret_cast<const wchar_t*>(name), L"rb"); }
}  // namespace

extern "C" {
// C linkage keeps the exported names free of C++ mangling, so callers can look them up by plain
// name.
__declspec(dllexport) a::RarHandle RAROpenArchiveEx(a::RAROpenArchiveDataEx* data) { return a::RarLibOpenArchiveEx(data); }
__declspec(dllexport) int RARCloseArchive(a::RarHandle handle) { return a::RarLibCloseArchive(handle); }
__declspec(dllexport) int RARReadHeaderEx(a::RarHandle handle, a::RARHeaderDataEx* data) {
  return a::RarLibReadHeaderEx(handle, data);
}
__declspec(dllexport) int RARProcessFile(a::RarHandle handle, int operation, char* destPath, char* destName) {
  return a::RarLibProcessFile(handle, operation, destPath, destName);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Set at process attach, before a caller can reach the exports; thread notifications and detach
  // change nothing.
  if (reason == DLL_PROCESS_ATTACH) a::SetRarPlatform(OemToWide, OpenWide);
  return TRUE;
}
}
