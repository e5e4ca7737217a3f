// The script wrappers: file search over a temporary tree, the URL cache, ping.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/net/icmp_api.h"
#include "core/files/qFileSearch.h"
#include "core/net/qIEAPI.h"
#include "TestUtil.h"
#include "UrlCacheTestUtil.h"

namespace {

bool SetTimes(const std::string& path, uint64_t created, uint64_t written) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c{static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
  FILETIME w{static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
  const bool ok = SetFileTime(h, &c, nullptr, &w) != 0;
  CloseHandle(h);
  return ok;
}

TEST(FileSearchWin, WalksFoldersHiddenFilesAndCreationTime) {
  ytktest::TempDir dir;
  ASSERT_TRUE(CreateDirectoryA(dir.File("sub").c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("a.txt"), "abc"));
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("hidden.bin"), "x"));
  ASSERT_TRUE(SetFileAttributesA(dir.File("hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Creation 2001-01-01, last write 2011-01-01 (UTC): FileTime must be the earlier one.
  const uint64_t created = 126227808000000000ull, written = 129383136000000000ull;
  ASSERT_TRUE(SetTimes(dir.File("a.txt"), created, written));

  ytk::TFileSearch fs;
  std::map<std::string, bool> seen;  // name -> ISDir
  double aCreated = 0, aWritten = 0;
  for (bool ok = fs.FindFirst(dir.File("*.*")); ok; ok = fs.FindNext()) {
    EXPECT_TRUE(fs.Found());
    seen[fs.FileName()] = fs.ISDir();
    if (fs.FileName() == "a.txt") {
      aCreated = fs.FileTime();
      aWritten = fs.FileLastWriteTime();
    }
    if (fs.FileName() == "hidden.bin") {
      EXPECT_NE(fs.FileAttr() & FILE_ATTRIBUTE_HIDDEN, 0);
    }
  }
  EXPECT_FALSE(fs.Found()) << "FindNext after the last entry";
  EXPECT_EQ(fs.FileName().empty(), false) << "a failed FindNext keeps the last entry";
  EXPECT_TRUE(seen.count("sub") && seen["sub"]);
  EXPECT_TRUE(seen.count("a.txt") && !seen["a.txt"]);
  EXPECT_TRUE(seen.count("hidden.bin"));
  // Days since 1899-12-30: 2001-01-01 is 36892, 2011-01-01 is 40544; local time moves it < 1 day.
  EXPECT_LT(std::fabs(aWritten - 40544.0), 1.0);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  ASSERT_TRUE(GetFileAttributesExA(dir.File("a.txt").c_str(), GetFileExInfoStandard, &info));
  const uint64_t kept = (static_cast<uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                        info.ftCreationTime.dwLowDateTime;
  EXPECT_DOUBLE_EQ(aCreated, ytk::LocalDateTimeFromFileTime(kept)) << "FileTime is the creation time";
  if (kept == created) {
    EXPECT_LT(std::fabs(aCreated - 36892.0), 1.0);
  } else {
    // Wine on a Linux file system does not keep a creation time that was set.
    std::printf("note: the file system kept no creation time; checked against what it reports\n");
  }
  EXPECT_TRUE(fs.FindClose());
  EXPECT_FALSE(fs.FindNext());

  EXPECT_FALSE(fs.FindFirst(dir.File("nothing-*.none")));
  EXPECT_FALSE(fs.Found());
}

// Other programs of the prefix download into the same cache meanwhile: the test counts its own
// entries, and takes turns with the other tests that clear the whole cache.
TEST(UrlCacheWin, ClearEmptiesWhatCountSees) {
  ytktest::UrlCacheTurn turn;
  ASSERT_TRUE(turn.Held());
  ytktest::OwnUrlCacheEntries own;
  std::string why;
  if (!own.Plant(3, &why)) GTEST_SKIP() << why;
  ASSERT_EQ(own.Present(), 3);
  EXPECT_GE(ytk::GetIECacheItemsCount(), 3);
  EXPECT_TRUE(ytk::ClearIECache());
  EXPECT_EQ(own.Present(), 0);
  EXPECT_TRUE(ytk::ClearIECache()) << "a cleared cache is no failure";
}

TEST(IcmpWin, PingLoopbackAndRefuseNames) {
  ytk::TIcmpReply reply;
  EXPECT_FALSE(ytk::Ping("localhost", 1000, reply)) << "only dotted addresses are pinged";
  EXPECT_EQ(ytk::IcmpReplyU32(reply, ytk::kIcmpReplyStatus), 0xFFFFFFFFu);

  const bool ok = ytk::Ping("127.0.0.1", 1000, reply);
  if (!ok) {
    // Under Wine on Linux an echo needs raw or unprivileged ping sockets.
    GTEST_SKIP() << "no echo reply from 127.0.0.1 (status "
                 << ytk::IcmpReplyU32(reply, ytk::kIcmpReplyStatus)
                 << "); ICMP is not permitted for this process here";
  }
  EXPECT_EQ(ytk::IcmpReplyU32(reply, ytk::kIcmpReplyStatus), 0u);
  EXPECT_EQ(ytk::IcmpReplyU32(reply, ytk::kIcmpReplyAddress), 0x0100007Fu);
  uint16_t size = 0;
  std::memcpy(&size, reply + ytk::kIcmpReplyDataSize, sizeof size);
  EXPECT_EQ(size, sizeof ytk::kIcmpPayload);
  const uint8_t* data = nullptr;
  std::memcpy(&data, reply + ytk::kIcmpReplyData, sizeof data);
  ASSERT_GE(data, reply + ytk::kIcmpReplyRecordBytes);
  ASSERT_LE(data + size, reply + ytk::kIcmpReplyBytes);
  EXPECT_EQ(std::memcmp(data, ytk::kIcmpPayload, size), 0);
}

}  // namespace
