// Digests of files that another handle holds open, as a running program holds its logs.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/security/SHA1.h"
#include "core/security/md5.h"

namespace ytk {
namespace {

// Holds a file open with a chosen access and share mode while the digest functions open it by
// name. The tests write the file first, because the holder opens existing files only, and check
// ok() before they rely on the hold. The handle closes when the holder goes out of scope, which is
// before the TempDir declared ahead of it removes the folder.
class HeldFile {
 public:
  HeldFile(const std::string& name, DWORD access, DWORD share)
      : h_(CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

TEST(DigestFiles, FileHeldOpenElsewhereIsDigested) {
  ytktest::TempDir dir;
  const std::string name = dir.File("held.log");
  const std::string data(9000, 'q');
  ASSERT_TRUE(ytktest::WriteFileBytes(name, data));
  TMD5Digest want;
  MD5OfString(data, want);

  struct Row {
    const char* name;
    DWORD access;
    DWORD share;
  } rows[] = {
      {"writer sharing read and write", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
      // Needs our FILE_SHARE_DELETE: a handle with delete access refuses readers without it.
      {"writer with delete access", GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"reader", GENERIC_READ, FILE_SHARE_READ},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Windows checks sharing both ways: the holder must allow reading, and the digest's own open
    // must allow the access the holder already has. The holder lives for one round, so the rows do
    // not disturb each other.
    HeldFile held(name, r.access, r.share);
    ASSERT_TRUE(held.ok());
    TMD5Digest md;
    TSHA1Digest sd;
    ASSERT_TRUE(MD5OfFile(name, md));
    EXPECT_EQ(md, want);
    EXPECT_TRUE(SHA1OfFile(name, sd));
  }
}

TEST(DigestFiles, FileLockedAgainstReadersAnswersFalse) {
  ytktest::TempDir dir;
  const std::string name = dir.File("locked.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(name, "secret"));
  // Share mode 0 refuses every further open for reading, even from the same process, so the digest
  // call must fail.
  HeldFile held(name, GENERIC_READ, 0);
  ASSERT_TRUE(held.ok());
  TMD5Digest md;
  md.fill(1);
  EXPECT_FALSE(MD5OfFile(name, md));
  EXPECT_EQ(MD5DigestToHex(md), std::string(32, '0'));
}

}  // namespace
}  // namespace ytk
