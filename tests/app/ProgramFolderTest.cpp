// The judgement whether anyone but the administrators can change an object of the program
// folder, over owners and access lists as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup/uProgramFolder.h"

namespace ytk::app {
namespace {

// Feeds hand-made owners and access lists to OpenToOthers and compares its verdict row by row,
// without touching a disk. Read builds the record of a read that worked, and AdminEntries supplies
// a base list that alone leaves an object closed, so the owner or entry a row adds decides the
// result. The later tests take one right at a time, the records without a usable list, and the SID
// check by itself.
constexpr char kAdmins[] = "S-1-5-32-544";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr char kUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";  // the one who unpacked
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kEveryone[] = "S-1-1-0";
constexpr char kAuthenticated[] = "S-1-5-11";
constexpr char kCreatorOwner[] = "S-1-3-0";

// The entry type numbers of winnt.h. Deny, audit and label entries grant nothing; the plain,
// compound, object and callback kinds can each open an object.
constexpr uint8_t kAllow = 0x00, kDeny = 0x01, kAudit = 0x02, kAllowCompound = 0x04, kAllowObject = 0x05,
                  kAllowCallback = 0x09, kAllowCallbackObject = 0x0B, kLabel = 0x11;
// The low two bits hand an entry down to files and subfolders. Bit 0x08 takes its effect off the
// object itself, so an entry with kInheritOnly (0x0B) must not count, while kInherited only tells
// where the entry came from and changes no verdict.
constexpr uint8_t kInherit = 0x03, kInheritOnly = 0x08 | 0x03, kInherited = 0x10;
// kModify exceeds kReadExecute by 0x10116: DELETE, write data, append data, write EA and write
// attributes. Each of these five is enough to open an object.
constexpr uint32_t kFull = 0x001F01FF, kReadExecute = 0x001200A9, kModify = 0x001301BF;

// HasList stays true even for no entries: an empty list grants nobody anything, unlike a list that
// is absent.
TObjectSecurity Read(const std::string& owner, std::vector<TAccessEntry> entries) {
  TObjectSecurity s;
  s.Read = TObjectSecurity::TRead::kRead;
  s.HasList = true;
  s.Owner = owner;
  s.Entries = std::move(entries);
  return s;
}

// The administrators' own entries, as a folder made by one of them holds them.
std::vector<TAccessEntry> AdminEntries(std::vector<TAccessEntry> more = {}) {
  std::vector<TAccessEntry> e = {{kAllow, kInherit, kFull, kAdmins}, {kAllow, kInherit, kFull, kSystem}};
  e.insert(e.end(), more.begin(), more.end());
  return e;
}

// The owner is weighed apart from the list, because an owner may rewrite the list even when it
// gives him nothing. A granting entry whose SID is empty counts as somebody else's. Generic rights
// stand here unmapped, so the check has to know their bits: 0x10000000 and 0x40000000 open the
// object, 0xA0000000 (read and execute) does not.
TEST(ProgramFolderJudgement, OwnersAndEntriesOfOthersOpenTheObject) {
  const struct {
    const char* name;
    TObjectSecurity security;
    bool open;
  } rows[] = {
      {"made by an administrator, users read", Read(kAdmins, AdminEntries({{kAllow, kInherit, kReadExecute, kUsers}})),
       false},
      {"owned by SYSTEM", Read(kSystem, AdminEntries()), false},
      {"Program Files: TrustedInstaller, CREATOR OWNER for the children only",
       Read(kInstaller, {{kAllow, 0, kFull, kInstaller},
                         {kAllow, kInheritOnly, 0x10000000, kInstaller},
                         {kAllow, kInherit | kInherited, kFull, kSystem},
                         {kAllow, kInherit | kInherited, kFull, kAdmins},
                         {kAllow, kInherit | kInherited, kReadExecute, kUsers},
                         {kAllow, kInheritOnly, 0x10000000, kCreatorOwner},
                         {kAllow, kInherit, kReadExecute, "S-1-15-2-1"}}),
       false},
      {"the user's download folder: owned by the user, full control",
       Read(kUser, AdminEntries({{kAllow, kInherit | kInherited, kFull, kUser}})), true},
      {"owned by an administrator, the user has full control",
       Read(kAdmins, AdminEntries({{kAllow, kInherit, kFull, kUser}})), true},
      {"owned by the user, the list the administrators' alone", Read(kUser, AdminEntries()), true},
      {"no owner", Read("", AdminEntries()), true},
      {"Users may modify", Read(kAdmins, AdminEntries({{kAllow, kInherit, kModify, kUsers}})), true},
      {"Authenticated Users may modify (a folder made at a drive's root)",
       Read(kAdmins, AdminEntries({{kAllow, kInherit | kInherited, kModify, kAuthenticated}})), true},
      {"Everyone, generic write", Read(kAdmins, AdminEntries({{kAllow, 0, 0x40000000, kEveryone}})), true},
      {"Everyone, generic all", Read(kAdmins, AdminEntries({{kAllow, 0, 0x10000000, kEveryone}})), true},
      {"Everyone, generic read and execute", Read(kAdmins, AdminEntries({{kAllow, 0, 0xA0000000, kEveryone}})),
       false},
      {"CREATOR OWNER on the object itself", Read(kAdmins, AdminEntries({{kAllow, 0, kFull, kCreatorOwner}})), true},
      {"the user, for the children only", Read(kAdmins, AdminEntries({{kAllow, kInheritOnly, kFull, kUser}})), false},
      {"a deny entry grants nothing", Read(kAdmins, AdminEntries({{kDeny, 0, kFull, kUsers}})), false},
      {"an audit entry grants nothing", Read(kAdmins, AdminEntries({{kAudit, 0, kFull, kEveryone}})), false},
      {"a label entry grants nothing", Read(kAdmins, AdminEntries({{kLabel, 0, kFull, kEveryone}})), false},
      {"a callback entry for the user", Read(kAdmins, AdminEntries({{kAllowCallback, 0, kModify, kUser}})), true},
      {"an object entry for Users", Read(kAdmins, AdminEntries({{kAllowObject, 0, kModify, kUsers}})), true},
      {"a callback object entry", Read(kAdmins, AdminEntries({{kAllowCallbackObject, 0, kModify, kUsers}})), true},
      {"a compound entry, its SID unread", Read(kAdmins, AdminEntries({{kAllowCompound, 0, kModify, ""}})), true},
      {"an entry whose SID could not be read", Read(kAdmins, AdminEntries({{kAllow, 0, kFull, ""}})), true},
      {"an empty list", Read(kAdmins, {}), false},
      {"the owner's SID in lower case", Read("s-1-5-32-544", AdminEntries()), false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(OpenToOthers(r.security), r.open);
  }
}

// Shows that one write bit is enough: 0x100, the right to change attributes, opens the object just
// as full access does.
TEST(ProgramFolderJudgement, EachRightToWriteOpensTheObjectAndReadingDoesNot) {
  const struct {
    const char* name;
    uint32_t mask;
    bool open;
  } rows[] = {
      {"FILE_WRITE_DATA / FILE_ADD_FILE", 0x2, true},
      {"FILE_APPEND_DATA / FILE_ADD_SUBDIRECTORY", 0x4, true},
      {"FILE_WRITE_EA", 0x10, true},
      {"FILE_DELETE_CHILD", 0x40, true},
      {"FILE_WRITE_ATTRIBUTES", 0x100, true},
      {"DELETE", 0x10000, true},
      {"WRITE_DAC", 0x40000, true},
      {"WRITE_OWNER", 0x80000, true},
      {"GENERIC_WRITE", 0x40000000, true},
      {"GENERIC_ALL", 0x10000000, true},
      {"FILE_READ_DATA", 0x1, false},
      {"FILE_READ_EA", 0x8, false},
      {"FILE_EXECUTE / FILE_TRAVERSE", 0x20, false},
      {"FILE_READ_ATTRIBUTES", 0x80, false},
      {"READ_CONTROL", 0x20000, false},
      {"SYNCHRONIZE", 0x100000, false},
      {"GENERIC_READ | GENERIC_EXECUTE", 0xA0000000, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Flags of 0 make the entry apply to the object itself, so the mask alone decides.
    EXPECT_EQ(OpenToOthers(Read(kAdmins, AdminEntries({{kAllow, 0, r.mask, kUser}}))), r.open);
    // The same right held by the administrators or SYSTEM opens nothing.
    EXPECT_FALSE(OpenToOthers(Read(kAdmins, AdminEntries({{kAllow, 0, r.mask, kSystem}}))));
  }
}

TEST(ProgramFolderJudgement, AListThatIsNoneOrUnreadIsOpenAndAMissingObjectIsNot) {
  // Only HasList differs from the closed "an empty list" row above, so the changed verdict comes
  // from the absent list.
  TObjectSecurity nullList = Read(kAdmins, {});
  nullList.HasList = false;
  EXPECT_TRUE(OpenToOthers(nullList)) << "a NULL list grants everyone everything";
  // No owner or entries are filled in: the failed state alone must give the verdict, and what
  // could not be read counts as open.
  TObjectSecurity failed;
  failed.Read = TObjectSecurity::TRead::kFailed;
  EXPECT_TRUE(OpenToOthers(failed)) << "FAT, exFAT, or a call that failed";
  // An object that is not there cannot be changed; creating it is a right on the folder, which is
  // weighed by its own record.
  TObjectSecurity missing;
  missing.Read = TObjectSecurity::TRead::kMissing;
  EXPECT_FALSE(OpenToOthers(missing));
}

// The SID has to match as a whole. "S-1-5-32-5440" starts with the administrators' SID and
// "S-1-5-32-54" is the start of it, so comparing prefixes in either direction would let one of
// them through.
TEST(ProgramFolderJudgement, OnlyAdministratorsSystemAndTrustedInstallerAreAdministrative) {
  for (const char* sid : {kAdmins, kSystem, kInstaller}) EXPECT_TRUE(IsAdministrativeSid(sid)) << sid;
  for (const char* sid : {kUser, kUsers, kEveryone, kAuthenticated, kCreatorOwner, "S-1-5-32-5440", "S-1-5-1",
                          "S-1-5-80-956008885", "S-1-5-32-54", ""})
    EXPECT_FALSE(IsAdministrativeSid(sid)) << sid;
}

}  // namespace
}  // namespace ytk::app
