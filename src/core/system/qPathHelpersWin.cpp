// The path helpers' view of the real system: folders, file checks, search path, environment.
#include <windows.h>

#include <vector>

#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// Longest path and environment text the system hands back. Everything goes through the wide
// functions: a profile folder named outside the ANSI page expands to that folder, not a twin.
constexpr DWORD kMaxPathChars = 32767;

class Win32Env final : public IPathEnv {
 public:
  std::string WindowsFolder() override { return GetWindowsFolder(); }
  std::string SystemFolder() override { return GetSystemFolder(); }
  std::string SysWow64Folder() override {
    wchar_t buf[MAX_PATH + 1];
    UINT n = GetSystemWow64DirectoryW(buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return {};
    return NormalizeFolderPath(NameFromWide(std::wstring_view(buf, n)));
  }
  std::string TempFolder() override { return GetTempFolder(); }

  bool FileExists(const std::string& path) override {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesN(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool DirectoryExists(const std::string& path) override {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesN(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::string SearchOnPath(const std::string& name, const std::string& ext) override {
    if (name.empty()) return {};
    const std::wstring wideName = NameToWide(name), wideExt = NameToWide(ext);
    std::vector<wchar_t> buf(MAX_PATH + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD n = SearchPathW(nullptr, wideName.c_str(), ext.empty() ? nullptr : wideExt.c_str(),
                            static_cast<DWORD>(buf.size()), buf.data(), nullptr);
      if (n == 0) return {};
      if (n < buf.size()) return NameFromWide(std::wstring_view(buf.data(), n));
      if (n > kMaxPathChars) return {};
      buf.resize(n + 1);
    }
    return {};
  }

  bool ExpandEnvironment(const std::string& text, std::string* out) override {
    const std::wstring wide = NameToWide(text);
    std::vector<wchar_t> buf(300);
    for (int attempt = 0; attempt < 3; ++attempt) {
      DWORD n = ExpandEnvironmentStringsW(wide.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) return false;
      // The answer counts the closing NUL; a larger one is the size needed.
      if (n <= buf.size()) {
        *out = TextFromWide(std::wstring_view(buf.data(), n - 1));
        return true;
      }
      if (n > kMaxPathChars) return false;
      buf.resize(n);
    }
    return false;
  }

  std::string GetEnv(const std::string& name) override {
    std::vector<wchar_t> buf(kMaxPathChars + 1);
    DWORD n = GetEnvironmentVariableW(NameToWide(name).c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return {};
    return TextFromWide(std::wstring_view(buf.data(), n));
  }
};

}  // namespace

IPathEnv& Win32PathEnv() {
  static Win32Env env;
  return env;
}

}  // namespace ytk
