// The path helpers on the real system: files in a private folder and the system's own files.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/qPathHelpers.h"
#include "core/qText.h"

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

TEST(PathHelpersReal, The32BitViewPicksSysWow64) {
  char buf[MAX_PATH + 1];
  UINT n = GetSystemWow64DirectoryA(buf, MAX_PATH);
  if (n == 0 || n > MAX_PATH) GTEST_SKIP() << "no SysWOW64 folder on this system";
  const std::string wow = NormalizeFolderPath(std::string(buf, n));
  if (!Exists(wow + "kernel32.dll")) GTEST_SKIP() << "no 32-bit kernel32.dll in " << wow;
  EXPECT_TRUE(SameText(ResolveFileFromCommand(GetSystemFolder() + "kernel32.dll", ".dll", kKeyWow64_32Key),
                       wow + "kernel32.dll"));
  EXPECT_TRUE(SameText(ResolveFileFromCommand(GetSystemFolder() + "kernel32.dll", ".dll", 0),
                       GetSystemFolder() + "kernel32.dll"));
}

TEST(PathHelpersReal, LongEnvironmentTextsExpandWhole) {
  const std::string v(700, 'v');
  ASSERT_TRUE(SetEnvironmentVariableA("YTK_LONG_TEST", v.c_str()));
  EXPECT_EQ(ExpandEnvStrings("%YTK_LONG_TEST%\\x"), v + "\\x");
  SetEnvironmentVariableA("YTK_LONG_TEST", nullptr);
}

}  // namespace
}  // namespace ytk
