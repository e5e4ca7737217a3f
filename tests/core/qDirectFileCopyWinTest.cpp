// The raw-volume copy's Windows half: a copy is whole or leaves no target. Under Wine there is no
// raw volume, so only the refusals run to their end there; on Windows the locked file is copied.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/qDirectFileCopy.h"

namespace ytk {
namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool MakeFile(const std::string& path, uint64_t size, char fill) {
  if (size <= (1u << 20)) return ytktest::WriteFileBytes(path, std::string(static_cast<size_t>(size), fill));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool ok = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return ok;
}

TEST(DirectCopyFileWin, LockedFileIsCopiedWholeOrNotAtAll) {
  ytktest::TempDir dir;
  const std::string src = dir.File("locked.bin"), target = dir.File("copy.bin");
  std::string content(10000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  ASSERT_TRUE(ytktest::WriteFileBytes(src, content));
  HANDLE lock = CreateFileA(src.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  const bool ok = DirectCopyFile(src, target);
  CloseHandle(lock);
  if (ok) {
    std::string copy;
    EXPECT_TRUE(ytktest::ReadFileBytes(target, copy));
    EXPECT_EQ(copy, content);
  } else {
    EXPECT_FALSE(Exists(target)) << "a failed copy leaves no target";
  }
}

TEST(DirectCopyFileWin, RefusedSizesAndPathsWriteNothing) {
  ytktest::TempDir dir;
  const std::string small = dir.File("small.bin"), large = dir.File("large.bin");
  ASSERT_TRUE(MakeFile(small, 4095, 'x'));
  ASSERT_TRUE(MakeFile(large, 20971521, 'x'));
  const std::string rows[] = {small, large, "\\\\?\\" + small, "\\\\localhost\\c$\\x.bin", "small.bin"};
  for (const std::string& src : rows) {
    SCOPED_TRACE(src);
    const std::string target = dir.File("copy.bin");
    EXPECT_FALSE(DirectCopyFile(src, target));
    EXPECT_FALSE(Exists(target));
  }
}

}  // namespace
}  // namespace ytk
