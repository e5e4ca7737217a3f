// Windows sharing rules of the file facts and the known-files check: a file held open without
// sharing cannot be read.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "engine/qFileScanner.h"
#include "engine/bases/qFileSignCheck.h"

using namespace ytk;

namespace {

TEST(FileSharing, LockedFileGivesFalseAndUnknown) {
  ytktest::TempDir dir;
  std::string path = dir.File("locked.exe");
  ASSERT_TRUE(ytktest::WriteFileBytes(path, "MZ locked"));
  TFileScanner sc;
  TFileSignCheck fc(dir.Path());
  fc.SetCheckFlags(2);
  ASSERT_TRUE(sc.ScanFile(path));

  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(sc.ScanFile(path));
  uint32_t sum = 0, size = 0;
  EXPECT_FALSE(fc.ComputeFileChecksum(path, sum, size));
  EXPECT_EQ(fc.CheckFile(path, true), -1);
  CloseHandle(h);

  // A writer that shares reading blocks the scanner (readers only) but not the checksum.
  h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(sc.ScanFile(path));
  EXPECT_TRUE(fc.ComputeFileChecksum(path, sum, size));
  EXPECT_EQ(size, 9u);
  CloseHandle(h);
  EXPECT_TRUE(sc.ScanFile(path));
}

}  // namespace
