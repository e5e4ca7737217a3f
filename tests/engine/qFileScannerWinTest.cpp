// Windows sharing rules of the file facts and the known-files check: a file held open without
// sharing cannot be read.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "engine/qFileReader.h"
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


// A file its scan holds open cannot change under it: no writer, no deletion, no rename, while
// readers (the known-files check, a quarantine copy) still may; once let go, all of them can.
TEST(FileSharing, AFileHeldForItsScanCannotBeWrittenOrDeletedMeanwhile) {
  ytktest::TempDir dir;
  for (uint64_t whole : {uint64_t{0}, uint64_t{1} << 20}) {
    SCOPED_TRACE(whole ? "read whole" : "read in windows");
    const std::string path = dir.File("held.zip"), moved = dir.File("moved.zip");
    ASSERT_TRUE(ytktest::WriteFileBytes(path, "PK\x03\x04 held"));
    std::unique_ptr<TScanFile> held = OpenScanFile(path, whole);
    ASSERT_TRUE(held);
    HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(MoveFileA(path.c_str(), moved.c_str()));
    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(r, INVALID_HANDLE_VALUE);
    if (r != INVALID_HANDLE_VALUE) CloseHandle(r);
    ASSERT_NE(held->View(), nullptr);
    EXPECT_EQ(std::string(held->View()->View().Chars()), "PK\x03\x04 held");
    held.reset();
    EXPECT_TRUE(DeleteFileA(path.c_str()));
  }
}

}  // namespace
