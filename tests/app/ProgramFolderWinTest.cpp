// The program-folder check on Windows: owners and access lists read from descriptors and from
// the disk by the wide call, and the walk over the folder, its files and its base folder.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AdminOwnedFolders.h"
#include "TestUtil.h"
#include "app/startup/uProgramFolder.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"

namespace ytk::app {
namespace {

// The main windows the other tests of this program make read their folders as an
// administrator's, as they did before the check weighed the user's own entries: Wine cannot
// keep the list that would make them so. The tests here read through the program's own reader.
const bool kAdminOwnedFolders = (ProgramFolderSecurityReader = ytktest::AdminOwnedSecurity, true);

constexpr char kInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TObjectSecurity FromSddl(const std::string& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    ADD_FAILURE() << "SDDL not taken: " << sddl;
    return TObjectSecurity();
  }
  TObjectSecurity s = ObjectSecurityFromDescriptor(sd);
  LocalFree(sd);
  return s;
}

TEST(ProgramFolderDescriptor, OwnersAndEntriesAsTheSystemWritesThem) {
  const std::string user = ytktest::ProcessUserSid();
  ASSERT_FALSE(user.empty());
  const struct {
    const char* name;
    std::string sddl;
    bool open;
  } rows[] = {
      {"made by an administrator", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", false},
      {"owned by SYSTEM, Users read", "O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", false},
      {"Program Files", std::string("O:") + kInstaller + "D:P(A;;FA;;;" + kInstaller + ")(A;OICIIO;GA;;;CO)" +
                            "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
       false},
      {"a folder the user unpacked into",
       "O:" + user + "D:(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + user + ")", true},
      {"the user's entry on an administrator's folder", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")", true},
      {"owned by the user alone", "O:" + user + "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", true},
      {"no owner", "D:P(A;OICI;FA;;;BA)", true},
      {"Users, for the children only", "O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)", false},
      {"Everyone may set attributes", "O:BAD:P(A;OICI;FA;;;BA)(A;;0x100;;;WD)", true},
      {"Authenticated Users, generic write", "O:BAD:P(A;OICI;FA;;;BA)(A;;GW;;;AU)", true},
      {"CREATOR OWNER on the folder itself", "O:BAD:P(A;OICI;FA;;;BA)(A;;FA;;;CO)", true},
      {"a deny entry", "O:BAD:P(A;OICI;FA;;;BA)(D;;FA;;;BU)", false},
      {"an empty list", "O:BAD:P", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(OpenToOthers(FromSddl(r.sddl)), r.open) << r.sddl;
  }
  // No list at all, set as the access calls set it (Wine reads SDDL's NO_ACCESS_CONTROL as an
  // empty list).
  PSID admins = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  const TObjectSecurity none = ObjectSecurityFromDescriptor(&sd);
  EXPECT_EQ(none.Read, TObjectSecurity::TRead::kRead);
  EXPECT_FALSE(none.HasList);
  EXPECT_TRUE(OpenToOthers(none));
  LocalFree(admins);
}

// Entries SDDL does not write plainly, built as the access calls build them: an object entry
// and a callback entry for Users, with a SID after their extra fields.
TEST(ProgramFolderDescriptor, ObjectAndCallbackEntriesAreWeighedByTheirSid) {
  PSID admins = nullptr, users = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &admins));
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-545", &users));
  const DWORD usersLen = GetLengthSid(users);
  for (const bool callback : {false, true}) {
    SCOPED_TRACE(callback ? "callback entry" : "object entry");
    alignas(8) BYTE aclBytes[512] = {};
    auto* acl = reinterpret_cast<PACL>(aclBytes);
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBytes, ACL_REVISION_DS));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION_DS, FILE_ALL_ACCESS, admins));
    // Header, mask, then (object entry) flags and one object type GUID, then the SID.
    std::vector<BYTE> ace(4 + 4 + (callback ? 0 : 4 + 16) + usersLen + (callback ? 4 : 0));
    ace[0] = callback ? ACCESS_ALLOWED_CALLBACK_ACE_TYPE : ACCESS_ALLOWED_OBJECT_ACE_TYPE;
    ace[2] = static_cast<BYTE>(ace.size());
    const DWORD mask = FILE_GENERIC_WRITE;
    std::memcpy(&ace[4], &mask, 4);
    size_t at = 8;
    if (!callback) {
      const DWORD flags = ACE_OBJECT_TYPE_PRESENT;
      std::memcpy(&ace[at], &flags, 4);
      at += 4 + 16;
    }
    std::memcpy(&ace[at], users, usersLen);
    ASSERT_TRUE(AddAce(acl, ACL_REVISION_DS, MAXDWORD, ace.data(), static_cast<DWORD>(ace.size())));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    const TObjectSecurity s = ObjectSecurityFromDescriptor(&sd);
    ASSERT_EQ(s.Entries.size(), 2u);
    EXPECT_EQ(s.Entries[1].Sid, "S-1-5-32-545");
    EXPECT_TRUE(OpenToOthers(s));
  }
  LocalFree(admins);
  LocalFree(users);
}

// What the disk answers. Wine keeps no list (it answers one made from the Unix mode, owned by
// the user and granting the user full control, whatever was set), so the list set here is the
// one a user's own folder has on Windows too, and reads back as that.
TEST(ProgramFolderOnDisk, TheUsersOwnFolderReadsOpenByEveryNameAndAMissingObjectMissing) {
  const std::string user = ytktest::ProcessUserSid();
  ASSERT_FALSE(user.empty());
  ytktest::TempDir dir;
  const std::wstring outsidePage = NameToWide(dir.Path()) + L"\u65E5\u672C";
  std::wstring longPath = NameToWide(dir.Path());
  for (int i = 0; longPath.size() < 300; ++i) {
    longPath += L"a_folder_to_pass_the_path_limit_" + std::to_wstring(i);
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + longPath).c_str(), nullptr));
    longPath += L"\\";
  }
  ASSERT_TRUE(CreateDirectoryW(outsidePage.c_str(), nullptr));
  const std::string sddl = "O:" + user + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
  EXPECT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(outsidePage.c_str()), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                      PROTECTED_DACL_SECURITY_INFORMATION,
                                  owner, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(sd);
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"a plain name", dir.Path()},
      {"a name outside the ANSI page", NameFromWide(outsidePage)},
      {"a path past MAX_PATH", NameFromWide(longPath)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const TObjectSecurity s = ReadObjectSecurity(r.path);
    EXPECT_EQ(s.Read, TObjectSecurity::TRead::kRead);
    EXPECT_TRUE(SameText(s.Owner, user)) << s.Owner;
    EXPECT_TRUE(OpenToOthers(s));
  }
  EXPECT_EQ(ReadObjectSecurity(dir.File("ytk.prf")).Read, TObjectSecurity::TRead::kMissing);
  EXPECT_EQ(ReadObjectSecurity(dir.File("BASE\\main001.ytk")).Read, TObjectSecurity::TRead::kMissing);
  std::wstring cut = longPath;
  while (cut.size() > NameToWide(dir.Path()).size()) {
    RemoveDirectoryW((L"\\\\?\\" + cut).c_str());
    cut.resize(cut.find_last_of(L'\\', cut.size() - 2) + 1);
  }
}

// The walk: which object names itself first, over a real tree, with each object's verdict
// chosen by the row (every other existing object reads as an administrator's).
TEST(ProgramFolderWalk, TheFirstObjectOthersCouldChangeNamesItself) {
  ytktest::TempDir dir;
  const std::string program = dir.File("pkg");
  ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((program + "\\BASE").c_str(), nullptr));
  for (const char* f : {"ytk.exe", "ytk.prf", "BASE\\main001.ytk", "BASE\\extract.ytk"})
    ASSERT_TRUE(ytktest::WriteFileBytes(program + "\\" + f, "x"));
  const std::string exe = program + "\\ytk.exe";
  const struct {
    const char* name;
    std::vector<std::string> open;  // names that read open
    std::vector<std::string> failed;  // names whose list cannot be read
    bool removeBase;
    std::string named;
  } rows[] = {
      {"nothing open", {}, {}, false, ""},
      {"the folder", {program}, {}, false, program},
      {"the folder cannot be read", {}, {program}, false, program},
      {"the profile", {program + "\\ytk.prf"}, {}, false, program + "\\ytk.prf"},
      {"language settings that do not exist cannot be open", {}, {}, false, ""},
      {"the update settings cannot be read", {}, {program + "\\ytk.ini"}, false, program + "\\ytk.ini"},
      {"the base folder", {program + "\\BASE"}, {}, false, program + "\\BASE"},
      {"a file of the base folder", {program + "\\BASE\\extract.ytk"}, {}, false, program + "\\BASE\\extract.ytk"},
      {"no base folder", {}, {}, true, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.removeBase) {
      DeleteFileA((program + "\\BASE\\main001.ytk").c_str());
      DeleteFileA((program + "\\BASE\\extract.ytk").c_str());
      ASSERT_TRUE(RemoveDirectoryA((program + "\\BASE").c_str()));
    }
    std::vector<std::string> asked;
    auto reader = [&](const std::string& name) {
      asked.push_back(name);
      TObjectSecurity s;
      for (const std::string& f : r.failed)
        if (SameText(f, name)) return s;
      if (GetFileAttributesN(name) == INVALID_FILE_ATTRIBUTES) {
        s.Read = TObjectSecurity::TRead::kMissing;
        return s;
      }
      s.Read = TObjectSecurity::TRead::kRead;
      s.HasList = true;
      s.Owner = "S-1-5-32-544";
      for (const std::string& o : r.open)
        if (SameText(o, name)) s.Owner = "S-1-5-32-545";
      return s;
    };
    EXPECT_EQ(FirstOpenProgramObject(exe, reader), r.named);
    if (r.named.empty() && !r.removeBase) {
      // Every file the program may take its steering from was weighed.
      for (const char* f : {"", "\\ytk.prf", "\\ytk.loc", "\\ytk.ini", "\\BASE", "\\BASE\\main001.ytk",
                            "\\BASE\\extract.ytk"}) {
        bool seen = false;
        for (const std::string& a : asked) seen = seen || SameText(a, program + f);
        EXPECT_TRUE(seen) << program + f;
      }
    }
  }
}

}  // namespace
}  // namespace ytk::app
