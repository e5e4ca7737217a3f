// The private item folder on Windows: its DACL admits the current user and SYSTEM only and
// inherits nothing from the (possibly shared) folder above it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include "common/TestUtil.h"
#include "core/qUserSID.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

// The descriptor as the code builds it: full control for the current user and SYSTEM, inherited
// by the item files, and protected, so nothing of a shared parent folder's list comes in.
TEST(ArcKernelWin, PrivateFolderDescriptorIsOwnerOnlyAndProtected) {
  const std::string user = GetCurrentUserSid();
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(PrivateItemFolderDescriptorText(), "D:P(A;OICI;FA;;;" + user + ")(A;OICI;FA;;;SY)");
}

// What the file system keeps of it.
TEST(ArcKernelWin, PrivateFolderHasAnOwnerOnlyProtectedDacl) {
  ytktest::TempDir dir;
  std::string folder = dir.File("private");
  ASSERT_TRUE(CreatePrivateItemFolder(folder));
  EXPECT_FALSE(CreatePrivateItemFolder(folder));  // an existing folder is never taken over

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 2);
  LocalFree(sd);
  EXPECT_TRUE(RemoveItemFolder(folder));
  bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  if (!(control & SE_DACL_PROTECTED) && underWine) {
    GTEST_SKIP() << "Wine keeps no file access lists: it shows one made from the Unix mode, unprotected";
  }
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
}

TEST(ArcKernelWin, DeleteTempItemClearsReadOnly) {
  ytktest::TempDir dir;
  std::string file = dir.File("ytk_1_1.tmp");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "x"));
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  DeleteTempItem(file);
  EXPECT_FALSE(ytktest::FileExists(file));
}

}  // namespace
}  // namespace ytk
