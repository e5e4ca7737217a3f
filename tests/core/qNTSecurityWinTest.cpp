// The access-list reset on a private key and file: the two full-control entries, then deletable.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "RegistryBackend.h"
#include "TestUtil.h"
#include "core/security/qNTSecurity.h"

namespace ytk {
namespace {

// The access list of the object as "SID:mask" entries, or "null" for a null list.
std::vector<std::string> DaclOf(const std::string& name, SE_OBJECT_TYPE type) {
  // Points into the descriptor returned through sd, so it is valid only until sd is freed and is
  // not freed itself.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::vector<std::string> out;
  if (GetNamedSecurityInfoA(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
      ERROR_SUCCESS) {
    out.push_back("error");
    return out;
  }
  // A null list grants everyone full access, an empty one grants nothing; the first gives "null",
  // the second an empty result.
  if (!dacl) out.push_back("null");
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    // Plain deny entries share this layout, so the mask and SID can be read through the allow type
    // for them too; the type in the header decides the label.
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    char* sid = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<PSID>(&ace->SidStart), &sid);
    out.push_back(std::string(ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "other ") +
                  (sid ? sid : "?") + ":" + std::to_string(ace->Mask));
    // sid stays null when the conversion fails, and LocalFree accepts that.
    LocalFree(sid);
  }
  LocalFree(sd);
  return out;
}

// What the reset sets, as the code builds it: a protected list (nothing inherited from above) of
// full control for the administrators (BA) and SYSTEM (SY), inherited by everything below.
TEST(NTSecurity, ResetDescriptorIsProtectedFullControlForAdministratorsAndSystem) {
  // The rows differ only in the right, FA for files and KA for keys. The text is compared whole,
  // so the order of the entries counts too.
  struct Case {
    const char* object;
    bool forKey;
    const char* want;
  } cases[] = {
      {"file or folder", false, "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"},
      {"registry key", true, "D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(ResetSecurityDescriptorText(c.forKey), c.want);
  }
}

TEST(NTSecurity, KeyGetsFullControlForAdministratorsAndSystemOnly) {
  auto be = ytktest::MakeWin32RegistryBackend();
  const std::string path = be->Base() + "\\Locked";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(h);
  ASSERT_TRUE(RegKeyResetSecurity(kHkeyCurrentUser, path));
  const std::string mask = std::to_string(KEY_ALL_ACCESS);
  // The look-up needs the object name with its CURRENT_USER prefix, while the reset takes root and
  // path apart. S-1-5-32-544 is the administrators group and S-1-5-18 is SYSTEM; exactly two
  // entries also means that nothing inherited was kept.
  EXPECT_EQ(DaclOf("CURRENT_USER\\" + path, SE_REGISTRY_KEY),
            (std::vector<std::string>{"allow S-1-5-32-544:" + mask, "allow S-1-5-18:" + mask}));
  // Shows that the new list lets the test's own account delete the key, and makes the key missing
  // for the next call.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(RegKeyResetSecurity(kHkeyCurrentUser, path)) << "a missing key";
}

TEST(NTSecurity, FileGetsFullControlForAdministratorsAndSystemOnly) {
  ytktest::TempDir dir;
  const std::string file = dir.File("locked.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "x"));
  ASSERT_TRUE(FSResetSecurity(file));
  std::vector<std::string> dacl = DaclOf(file, SE_FILE_OBJECT);
  // Looks for the administrators' SID, because the success answer alone does not show that a list
  // was stored.
  bool stored = false;
  for (const std::string& e : dacl) stored = stored || e.find("S-1-5-32-544") != std::string::npos;
  // Wine answers success but keeps no file access list: it shows one made from the Unix mode.
  if (!stored) GTEST_SKIP() << "this file system keeps no access lists (Wine 8 does not)";
  const std::string mask = std::to_string(FILE_ALL_ACCESS);
  EXPECT_EQ(dacl, (std::vector<std::string>{"allow S-1-5-32-544:" + mask, "allow S-1-5-18:" + mask}));
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_FALSE(FSResetSecurity(dir.File("missing.bin")));
}

TEST(NTSecurity, FileResetOnTheObjectItselfKeepsTheOldListForItsRestore) {
  ytktest::TempDir dir;
  const std::string file = dir.File("held.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(file, "x"));
  // Must be read before the reset, to compare with the list after the restore.
  const std::vector<std::string> before = DaclOf(file, SE_FILE_OBJECT);
  std::string saved;
  ASSERT_TRUE(FSResetSecurityKeeping(file, &saved));
  ASSERT_FALSE(saved.empty());
  // The string holds a binary descriptor, not text.
  EXPECT_TRUE(IsValidSecurityDescriptor(saved.data()));
  // Read between reset and restore but judged only at the end, so that the restore is called even
  // where the test is then skipped.
  const std::vector<std::string> reset = DaclOf(file, SE_FILE_OBJECT);
  EXPECT_TRUE(FSRestoreSecurity(file, saved));
  EXPECT_FALSE(FSResetSecurityKeeping(dir.File("missing.bin"), &saved));
  bool stored = false;
  for (const std::string& e : reset) stored = stored || e.find("S-1-5-32-544") != std::string::npos;
  if (!stored) GTEST_SKIP() << "this file system keeps no access lists (Wine 8 does not)";
  const std::string mask = std::to_string(FILE_ALL_ACCESS);
  EXPECT_EQ(reset, (std::vector<std::string>{"allow S-1-5-32-544:" + mask, "allow S-1-5-18:" + mask}));
  EXPECT_EQ(DaclOf(file, SE_FILE_OBJECT), before) << "the list it had is back";
}

}  // namespace
}  // namespace ytk
