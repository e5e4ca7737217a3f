// The raw-volume copy's Windows half: a copy is whole or leaves no target. Under Wine there is no
// raw volume, so only the refusals run to their end there; on Windows the locked file is copied.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/files/qDirectFileCopy.h"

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

// Whether this machine lets the test read the volume's boot sector as the copy must: Windows
// does for an administrator; Wine has no raw volume behind its drives.
bool RawVolumeReadable(const std::string& path) {
  if (!IsDriveLetterPath(path)) return false;
  HANDLE v = CreateFileA(("\\\\.\\" + path.substr(0, 2)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (v == INVALID_HANDLE_VALUE) return false;
  GET_LENGTH_INFORMATION length{};
  DWORD got = 0;
  std::string sector(4096, '\0');
  const bool ok = DeviceIoControl(v, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &got, nullptr) &&
                  ReadFile(v, sector.data(), static_cast<DWORD>(sector.size()), &got, nullptr) && got >= 512;
  CloseHandle(v);
  TVolumeLayout layout;
  return ok && ParseBootSector(ByteView(reinterpret_cast<const uint8_t*>(sector.data()), got), &layout);
}

TEST(DirectCopyFileWin, LockedFileIsCopiedWholeOrNotAtAll) {
  ytktest::TempDir dir;
  const std::string src = dir.File("locked.bin"), target = dir.File("copy.bin");
  std::string content(10000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  ASSERT_TRUE(ytktest::WriteFileBytes(src, content));
  HANDLE lock = CreateFileA(src.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  // The lock holds: an ordinary read is refused, which is why the raw copy exists.
  HANDLE reader = CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const bool raw = RawVolumeReadable(src);
  const bool ok = DirectCopyFile(src, target);
  CloseHandle(lock);
  std::string after;
  EXPECT_TRUE(ytktest::ReadFileBytes(src, after));
  EXPECT_EQ(after, content) << "the source is only read";
  if (raw) {
    // The copy byte for byte; the images of the native tests check the walk itself.
    ASSERT_TRUE(ok) << "the volume is readable, yet the locked file was not copied";
    std::string copy;
    EXPECT_TRUE(ytktest::ReadFileBytes(target, copy));
    EXPECT_EQ(copy, content);
  } else {
    EXPECT_FALSE(ok) << "no volume to read, yet a copy was reported";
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
