// Shared test helpers: a private temporary folder per test, fixture paths, file I/O and child roles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ytktest {

// A fresh folder under the system temporary folder, removed with everything in it when destroyed.
// Tests never touch anything outside such folders.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with the platform's separator and a trailing one ("C:\...\ytk-1234-5\").
  const std::string& Path() const { return path_; }
  // Path() + name.
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A file of the checked-in fixtures (tests/<subsystem>/data/<name>).
std::string DataFile(const char* dataDir, const std::string& name);

bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool ReadFileBytes(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);
#ifdef _WIN32
// By UTF-16 name, through the W functions alone: names the ANSI page cannot carry, planted and
// read back apart from the program's own name layer.
bool WriteFileBytesW(const std::wstring& path, const std::string& bytes);
bool ReadFileBytesW(const std::wstring& path, std::string& bytes);
#endif

// A symbolic link at Link to the file Target (a relative target is taken from Link's folder).
// Under Wine, where the system makes none, a Unix symbolic link, which Wine follows as Windows
// follows a link; false with the reason when none can be made.
// A TempDir removes the links made in it; one made elsewhere is removed with RemoveFileSymlink
// (the link itself, whatever stands at its name).
bool MakeFileSymlink(const std::string& link, const std::string& target, std::string* why);
void RemoveFileSymlink(const std::string& link);

// True on CI (CI=true in the environment, which Wine passes on), where a fixture that a build
// tool makes must exist: its absence fails instead of skipping.
bool OnCI();

// Roles a test program can be started in (`prog --child=<role> [args]`), for tests that need a
// second process. Register from a static object in the test file; main runs the role before
// GoogleTest starts and exits with its result.
using ChildRole = std::function<int(const std::vector<std::string>& args)>;
bool RegisterChildRole(const std::string& name, ChildRole role);
// The path of the running test program, for starting it again as a child.
std::string SelfPath();

#ifdef _WIN32
// Imports a .reg file with the system's own Registry Editor; false with the reason when it cannot.
bool ImportWithRegedit(const std::string& file, std::string* why);
// Ends every Registry Editor window of the session ("RegEdit_RegEdit") and waits for its process.
void CloseRegeditWindows();
#endif

}  // namespace ytktest
