// The no-follow open on real trees: a folder swapped for a link, a link at the end, another file
// at the name, a missing name under a link, long paths; and the changes made through its handle.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"

namespace ytk {
namespace {

class FileIdentityWin : public ::testing::Test {
 protected:
  FileIdentityWin() {
    CreateDirectoryA(Path("real").c_str(), nullptr);
    CreateDirectoryA(Path("victim").c_str(), nullptr);
    ytktest::WriteFileBytes(Path("real\\found.dll"), "found");
    ytktest::WriteFileBytes(Path("victim\\found.dll"), "precious");
    linked_ = ytktest::PlantLink(Path("link"), Path("victim"), true) &&
              ytktest::PlantLink(Path("real\\filelink.dll"), Path("victim\\found.dll"), false);
  }
  ~FileIdentityWin() override {
    ytktest::RemoveLink(Path("link"));
    ytktest::RemoveLink(Path("real\\filelink.dll"));
  }
  std::string Path(const std::string& rel) const { return dir_.File(rel); }
  bool Linked() const { return linked_; }

 private:
  ytktest::TempDir dir_;
  bool linked_ = false;
};

const char* FiCheckName(TObjectCheck c) {
  switch (c) {
    case TObjectCheck::kSame: return "same";
    case TObjectCheck::kMissing: return "missing";
    case TObjectCheck::kLinkOnPath: return "link on path";
    case TObjectCheck::kNotSame: return "not same";
    case TObjectCheck::kNotOpened: return "not opened";
    case TObjectCheck::kSharedName: return "shared name";
  }
  return "?";
}

TEST_F(FileIdentityWin, ANameIsItsObjectOnlyWithoutALinkOnTheWay) {
  if (!Linked()) GTEST_SKIP() << "no links can be made here";
  const struct {
    const char* rel;
    TObjectCheck open;   // OpenNoFollow
    TObjectCheck check;  // CheckNoFollow (a missing name judged by its folder)
    // Both walk the path one part at a time: a missing name under a link is judged by the link.
  } rows[] = {
      {"real\\found.dll", TObjectCheck::kSame, TObjectCheck::kSame},
      {"real", TObjectCheck::kSame, TObjectCheck::kSame},
      {"link\\found.dll", TObjectCheck::kLinkOnPath, TObjectCheck::kLinkOnPath},
      {"link", TObjectCheck::kLinkOnPath, TObjectCheck::kLinkOnPath},
      {"real\\filelink.dll", TObjectCheck::kLinkOnPath, TObjectCheck::kLinkOnPath},
      {"real\\gone.dll", TObjectCheck::kMissing, TObjectCheck::kMissing},
      {"link\\gone.dll", TObjectCheck::kLinkOnPath, TObjectCheck::kLinkOnPath},
      {"link\\deeper\\gone.dll", TObjectCheck::kLinkOnPath, TObjectCheck::kLinkOnPath},
      // The same file by a path with "." and ".." and "/" in it.
      {"real\\..\\real/./found.dll", TObjectCheck::kSame, TObjectCheck::kSame},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rel);
    TNoFollowHandle h;
    EXPECT_STREQ(FiCheckName(OpenNoFollow(Path(r.rel), FILE_READ_ATTRIBUTES, nullptr, &h)), FiCheckName(r.open));
    EXPECT_EQ(h.IsOpen(), r.open == TObjectCheck::kSame);
    EXPECT_STREQ(FiCheckName(CheckNoFollow(Path(r.rel), nullptr)), FiCheckName(r.check));
  }
}

TEST_F(FileIdentityWin, AnotherFileAtTheNameIsNotTheOneFound) {
  TFileIdentity found;
  ASSERT_TRUE(FileIdentityOfN(Path("real\\found.dll"), &found));
  ASSERT_TRUE(found.Known);
  TNoFollowHandle h;
  ASSERT_EQ(OpenNoFollow(Path("real\\found.dll"), FILE_READ_ATTRIBUTES, &found, &h), TObjectCheck::kSame);
  EXPECT_TRUE(SameFileIdentity(h.Identity(), found));
  h.Close();
  // Put aside and replaced: the name is the same, the object is not.
  ASSERT_TRUE(MoveFileA(Path("real\\found.dll").c_str(), Path("real\\aside.dll").c_str()));
  ASSERT_TRUE(ytktest::WriteFileBytes(Path("real\\found.dll"), "other"));
  EXPECT_EQ(OpenNoFollow(Path("real\\found.dll"), FILE_READ_ATTRIBUTES, &found, &h), TObjectCheck::kNotSame);
  EXPECT_FALSE(h.IsOpen());
  EXPECT_EQ(CheckNoFollow(Path("real\\aside.dll"), &found), TObjectCheck::kSame) << "it is the object, by its new name";
  // An unknown identity asks nothing of the object.
  EXPECT_EQ(CheckNoFollow(Path("real\\found.dll"), nullptr), TObjectCheck::kSame);
  const TFileIdentity unknown;
  EXPECT_EQ(CheckNoFollow(Path("real\\found.dll"), &unknown), TObjectCheck::kSame);
}

TEST_F(FileIdentityWin, ChangesThroughTheHandle) {
  // Read-only, hidden and system: deleted through its handle all the same.
  const std::string ro = Path("real\\ro.dll");
  ASSERT_TRUE(ytktest::WriteFileBytes(ro, "x"));
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  {
    TNoFollowHandle h;
    ASSERT_EQ(OpenNoFollow(ro, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, nullptr, &h),
              TObjectCheck::kSame);
    EXPECT_TRUE(DeleteByHandle(h.Get()));
  }
  EXPECT_EQ(GetFileAttributesA(ro.c_str()), INVALID_FILE_ATTRIBUTES);
  // Renamed within its folder, never over another file, never by a path.
  ytktest::WriteFileBytes(Path("real\\taken.bak"), "taken");
  {
    TNoFollowHandle h;
    ASSERT_EQ(OpenNoFollow(Path("real\\found.dll"), DELETE | FILE_READ_ATTRIBUTES, nullptr, &h), TObjectCheck::kSame);
    EXPECT_FALSE(RenameByHandle(h.Get(), "taken.bak"));
    EXPECT_FALSE(RenameByHandle(h.Get(), "..\\victim\\moved.dll"));
    EXPECT_TRUE(RenameByHandle(h.Get(), "found.bak"));
  }
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(Path("real\\found.bak"), bytes));
  EXPECT_EQ(bytes, "found");
  EXPECT_TRUE(ytktest::ReadFileBytes(Path("real\\taken.bak"), bytes));
  EXPECT_EQ(bytes, "taken");
  // Attributes set and read back through the handle.
  EXPECT_EQ(SetAttributesAt(Path("real\\found.bak"), FILE_ATTRIBUTE_READONLY), TObjectCheck::kSame);
  EXPECT_TRUE(GetFileAttributesA(Path("real\\found.bak").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileIdentityWin, LongPathsKeepWorking) {
  // Past MAX_PATH: each folder level made in the "\\?\" form.
  std::string folder = Path("real");
  std::wstring wide = L"\\\\?\\" + std::wstring(folder.begin(), folder.end());
  for (int i = 0; i < 6; ++i) {
    const std::string level = "\\" + std::string(50, static_cast<char>('a' + i));
    folder += level;
    wide += std::wstring(level.begin(), level.end());
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
  }
  const std::string file = folder + "\\deep.dll";
  ASSERT_GT(file.size(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(ytktest::WriteFileBytesW(wide + L"\\deep.dll", "deep"));
  TFileIdentity found;
  ASSERT_TRUE(FileIdentityOfN(file, &found));
  TNoFollowHandle h;
  ASSERT_EQ(OpenNoFollow(file, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &found, &h), TObjectCheck::kSame);
  EXPECT_TRUE(DeleteByHandle(h.Get()));
  h.Close();
  EXPECT_EQ(GetFileAttributesW((wide + L"\\deep.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  // The same through a "\\?\" name.
  ASSERT_TRUE(ytktest::WriteFileBytesW(wide + L"\\deep.dll", "deep"));
  EXPECT_EQ(CheckNoFollow("\\\\?\\" + file, nullptr), TObjectCheck::kSame);
  for (int i = 0; i < 6; ++i) {
    const size_t cut = wide.find_last_of(L'\\');
    DeleteFileW((wide + L"\\deep.dll").c_str());
    RemoveDirectoryW(wide.c_str());
    wide.resize(cut);
  }
}

}  // namespace
}  // namespace ytk
