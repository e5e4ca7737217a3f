// The path helpers on the real system: files in a private folder and the system's own files.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/files/qFileNames.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

bool Exists(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(PathHelpersReal, CommandLinesResolveToRealFiles) {
  ytktest::TempDir dir;
  const std::string app = dir.File("my app.exe");
  const std::string dll = dir.File("lib.dll");
  ASSERT_TRUE(ytktest::WriteFileBytes(app, "MZ"));
  ASSERT_TRUE(ytktest::WriteFileBytes(dll, "MZ"));
  EXPECT_TRUE(SameText(ResolveFileFromCommand("\"" + app + "\" -x", ".exe"), app));
  EXPECT_TRUE(SameText(ResolveFileFromCommand(app + " /q", ".exe"), app));
  EXPECT_TRUE(SameText(ResolveFileFromCommand(dir.File("my app") + " -x", ".exe"), app));
  EXPECT_TRUE(SameText(ResolveFileFromCommand("rundll32.exe " + dll + ",Entry", ".dll"), dll));
}

TEST(PathHelpersReal, SystemSpellingsNameTheSystemsFiles) {
  const std::string sys = GetSystemFolder();
  ASSERT_FALSE(sys.empty());
  const std::string k32 = sys + "kernel32.dll";
  ASSERT_TRUE(Exists(k32));
  EXPECT_TRUE(SameText(NormalizePath("%SystemRoot%\\system32\\kernel32.dll"), k32));
  EXPECT_TRUE(SameText(NormalizePath("\\SystemRoot\\system32\\kernel32.dll"), k32));
  EXPECT_TRUE(SameText(NormalizePath("\\??\\" + k32), k32));
  EXPECT_TRUE(SameText(ResolveFileFromCommand("kernel32", ".dll"), k32));
  std::string np = ResolveFileFromCommand("notepad.exe /p x.txt", ".exe");
  EXPECT_TRUE(Exists(np)) << np;
  EXPECT_TRUE(EndsText("notepad.exe", np)) << np;
}

// A file of the test's own in a system folder, removed again when the scope ends.
class SystemFolderFile {
 public:
  SystemFolderFile(const std::string& folder, const std::string& name, const std::string& bytes)
      : path_(folder + name), made_(ytktest::WriteFileBytes(path_, bytes)) {}
  ~SystemFolderFile() {
    if (made_) DeleteFileA(path_.c_str());
  }
  SystemFolderFile(const SystemFolderFile&) = delete;
  SystemFolderFile& operator=(const SystemFolderFile&) = delete;
  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_;
};

TEST(PathHelpersReal, The32BitViewPicksSysWow64) {
  char buf[MAX_PATH + 1];
  UINT n = GetSystemWow64DirectoryA(buf, MAX_PATH);
  if (n == 0 || n > MAX_PATH) GTEST_SKIP() << "no SysWOW64 folder on this system (a 32-bit Windows)";
  const std::string wow = NormalizeFolderPath(std::string(buf, n));
  const std::string sys = GetSystemFolder();
  ASSERT_FALSE(sys.empty());
  // A name of this process's own in both folders, so the answer is decided by the view alone and
  // not by which of the system's files a 32-bit part happens to have (Wine's prefix has none).
  const std::string base = "ytkwow" + std::to_string(GetCurrentProcessId());
  const std::string name = base + ".dll";
  SystemFolderFile native(sys, name, "MZ native");
  SystemFolderFile wow32(wow, name, "MZ 32-bit");
  if (!native.Made() || !wow32.Made()) GTEST_SKIP() << "the system folders are not writable here (needs administrator)";
  struct Case {
    const char* label;
    std::string text;
    uint32_t view;
    std::string want;
  } cases[] = {
      {"full path, 32-bit view", sys + name, kKeyWow64_32Key, wow + name},
      {"full path, native view", sys + name, 0, sys + name},
      {"%SystemRoot% spelling, 32-bit view", "%SystemRoot%\\system32\\" + name + " /x", kKeyWow64_32Key, wow + name},
      // Found on the search path, which holds the native system folder.
      {"bare name, 32-bit view", base, kKeyWow64_32Key, wow + name},
      {"bare name, native view", base, 0, sys + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(SameText(ResolveFileFromCommand(c.text, ".dll", c.view), c.want))
        << ResolveFileFromCommand(c.text, ".dll", c.view);
  }
}

// A user whose profile folder the ANSI page lacks: %APPDATA% expands to that folder, a command
// under it resolves to its own file and not to the twin in the folder the best fit names, and
// the search path finds a program there.
TEST(PathHelpersReal, AProfileFolderOutsideThePageExpandsToItself) {
  ytktest::TempDir dir;
  const std::wstring profile = NameToWide(dir.Path()) + L"\u014D\u014D\u014D", twin = NameToWide(dir.Path()) + L"ooo";
  for (const std::wstring& f : {profile, twin}) {
    ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
    ASSERT_TRUE(ytktest::WriteFileBytesW(f + L"\\run.exe", "MZ"));
  }
  wchar_t saved[32768] = {};
  const DWORD had = GetEnvironmentVariableW(L"APPDATA", saved, 32768);
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", profile.c_str()));
  const std::string folder = NameFromWide(profile), file = folder + "\\run.exe";
  EXPECT_EQ(ExpandEnvStrings("%APPDATA%\\run.exe"), file);
  EXPECT_EQ(DefaultPathEnv().GetEnv("APPDATA"), folder);
  EXPECT_EQ(ResolveFileFromCommand("\"%APPDATA%\\run.exe\" /autorun", ".exe"), file);
  // Names given as name texts go back to the system whole.
  const std::string path = ExpandEnvStrings("%PATH%");
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (profile + L";" + NameToWide(path)).c_str()));
  EXPECT_TRUE(SameText(SearchFilePath("run", ".exe"), file)) << SearchFilePath("run", ".exe");
  SetEnvironmentVariableW(L"PATH", NameToWide(path).c_str());
  SetEnvironmentVariableW(L"APPDATA", had ? saved : nullptr);
}

TEST(PathHelpersReal, LongEnvironmentTextsExpandWhole) {
  const std::string v(700, 'v');
  ASSERT_TRUE(SetEnvironmentVariableA("YTK_LONG_TEST", v.c_str()));
  EXPECT_EQ(ExpandEnvStrings("%YTK_LONG_TEST%\\x"), v + "\\x");
  SetEnvironmentVariableA("YTK_LONG_TEST", nullptr);
}

}  // namespace
}  // namespace ytk
