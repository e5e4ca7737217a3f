// The Windows half of qutil: system folders, folder chains and starting programs.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/files/qFileNames.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRootKey.h"

namespace ytk {
namespace {

// Started by RunProgram: writes args[1] into the file args[0].
const bool kMarkRole = ytktest::RegisterChildRole("qutil-mark", [](const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  return ytktest::WriteFileBytes(args[0], args[1]) ? 0 : 3;
});

bool IsFolder(const std::string& p) {
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(SystemFolders, AreTheSystemsAnswersNormalised) {
  char buf[MAX_PATH + 1];
  struct Row {
    const char* name;
    std::string got;
    UINT raw;
  } rows[] = {
      {"system", GetSystemFolder(), GetSystemDirectoryA(buf, sizeof buf)},
      {"windows", GetWindowsFolder(), 0},
      {"temp", GetTempFolder(), 0},
  };
  std::string rawSystem(buf, rows[0].raw);
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  std::string rawWindows(buf, n);
  n = GetTempPathA(sizeof buf, buf);
  std::string rawTemp(buf, n);
  EXPECT_EQ(rows[0].got, NormalizeFolderPath(rawSystem));
  EXPECT_EQ(rows[1].got, NormalizeFolderPath(rawWindows));
  EXPECT_EQ(rows[2].got, NormalizeFolderPath(rawTemp));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_GE(r.got.size(), 4u);
    EXPECT_EQ(r.got.back(), '\\');
    EXPECT_NE(r.got.substr(r.got.size() - 2), "\\\\");
    EXPECT_TRUE(IsFolder(r.got));
  }
}

TEST(SystemFolders, TempFolderLongerThanTheFirstBufferIsNotCut) {
  // The first call gets a 1024-character buffer; the answer then is the size needed.
  char old[4096];
  DWORD oldLen = GetEnvironmentVariableA("TMP", old, sizeof old);
  std::string longTemp = "C:\\" + std::string(600, 'x') + "\\" + std::string(600, 'y');
  ASSERT_TRUE(SetEnvironmentVariableA("TMP", longTemp.c_str()));
  std::string got = GetTempFolder();
  SetEnvironmentVariableA("TMP", oldLen && oldLen < sizeof old ? old : nullptr);
  char probe[8];
  if (GetTempPathA(sizeof probe, probe) < 1200 && got.size() < 1200)
    GTEST_SKIP() << "TMP longer than MAX_PATH is not taken (Wine reads it into a MAX_PATH buffer)";
  EXPECT_EQ(got, longTemp + "\\");
}

TEST(RootKeyWin, ConstantsAreThePredefinedHandles) {
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyClassesRoot), HKEY_CLASSES_ROOT);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyCurrentUser), HKEY_CURRENT_USER);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyLocalMachine), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyUsers), HKEY_USERS);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyPerformanceData), HKEY_PERFORMANCE_DATA);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyCurrentConfig), HKEY_CURRENT_CONFIG);
  EXPECT_EQ(reinterpret_cast<HKEY>(kHkeyDynData), HKEY_DYN_DATA);
  EXPECT_EQ(RootKeyToStr(reinterpret_cast<RootKey>(HKEY_LOCAL_MACHINE)), "HKEY_LOCAL_MACHINE");
}

TEST(TryForceDirectories, CreatesChainsAndFailsWithoutRaising) {
  ytktest::TempDir dir;
  std::string deep = dir.File("a\\b\\c");
  EXPECT_TRUE(TryForceDirectories(deep));
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_TRUE(TryForceDirectories(deep));                 // already there
  EXPECT_TRUE(TryForceDirectories(dir.File("a/x/y/")));   // either separator, trailing one
  EXPECT_TRUE(IsFolder(dir.File("a\\x\\y")));
  EXPECT_TRUE(TryForceDirectories(dir.Path()));

  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("file"), "x"));
  EXPECT_FALSE(TryForceDirectories(dir.File("file")));       // a file of that name
  EXPECT_FALSE(TryForceDirectories(dir.File("file\\sub")));  // a file in the chain
  EXPECT_FALSE(TryForceDirectories(dir.File("bad<name>\\sub")));
  EXPECT_FALSE(TryForceDirectories(""));
}

TEST(RunProgram, PassesParametersApartFromTheFile) {
  ytktest::TempDir dir;
  std::string out = dir.File("mark with blank.txt");
  RunProgram(ytktest::SelfPath(), "--child=qutil-mark \"" + out + "\" \"a b & c\"", dir.Path(), SW_HIDE);
  // The shell starts the program and returns; wait for its mark (not a speed check). The file
  // may be seen created before its text is written.
  std::string got;
  for (int i = 0; i < 600 && (!ytktest::ReadFileBytes(out, got) || got.empty()); ++i) Sleep(100);
  EXPECT_EQ(got, "a b & c");
  // A missing program is not an error the caller sees.
  RunProgram(dir.File("missing.exe"), "", "", SW_HIDE);
}

}  // namespace
}  // namespace ytk
