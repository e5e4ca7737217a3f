// The path helpers' view of the real system: folders, file checks, search path, environment.
#include <windows.h>

#include <vector>

#include "core/qNameFile.h"
#include "core/qPathHelpers.h"

namespace ytk {

namespace {

// Longest path and environment text the system hands back.
constexpr DWORD kMaxPathChars = 32767;

// Stateless adapter from the path helpers' interface to Windows calls. Failures come back as an
// empty string or false, never as an exception raised here for a failed call.
class Win32Env final : public IPathEnv {
 public:
  std::string WindowsFolder() override { return GetWindowsFolder(); }
  std::string SystemFolder() override { return GetSystemFolder(); }
  std::string SysWow64Folder() override {
    char buf[MAX_PATH + 1];
    // Yields 0 where the system has no WOW64 folder, as on 32-bit Windows, so the result is then
    // empty.
    UINT n = GetSystemWow64DirectoryA(buf, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return {};
    return NormalizeFolderPath(std::string(buf, n));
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
    std::vector<char> buf(MAX_PATH + 1);
    // When the buffer is too small, the call returns the size needed instead of the length. A
    // result of 400 grows the 261-byte buffer to 401, and the second call then returns 399
    // characters. A path that outgrows even that gives an empty result.
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD n = SearchPathA(nullptr, name.c_str(), ext.empty() ? nullptr : ext.c_str(),
                            static_cast<DWORD>(buf.size()), buf.data(), nullptr);
      if (n == 0) return {};
      if (n < buf.size()) return std::string(buf.data(), n);
      if (n > kMaxPathChars) return {};
      buf.resize(n + 1);
    }
    return {};
  }

  bool ExpandEnvironment(const std::string& text, std::string* out) override {
    std::vector<char> buf(300);
    // The environment can change between the sizing answer and the next call, hence up to three
    // tries. The caller's string is written only on success.
    for (int attempt = 0; attempt < 3; ++attempt) {
      DWORD n = ExpandEnvironmentStringsA(text.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
      if (n == 0) return false;
      // The answer counts the closing NUL; a larger one is the size needed.
      if (n <= buf.size()) {
        out->assign(buf.data(), n - 1);
        return true;
      }
      if (n > kMaxPathChars) return false;
      buf.resize(n);
    }
    return false;
  }

  std::string GetEnv(const std::string& name) override {
    std::vector<char> buf(kMaxPathChars + 1);
    DWORD n = GetEnvironmentVariableA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // An unset variable and one with an empty value both give 0, so callers cannot tell them
    // apart.
    if (n == 0 || n >= buf.size()) return {};
    return std::string(buf.data(), n);
  }
};

}  // namespace

// The one shared instance is built on the first call and lives until the program exits, so callers
// may keep the reference but must not delete it.
IPathEnv& Win32PathEnv() {
  static Win32Env env;
  return env;
}

}  // namespace ytk
