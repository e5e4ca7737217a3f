// Whether someone other than the administrators can change an object: the judgement over its
// owner and access list, and (Windows) the reading of those lists. The program-folder check, the
// fixing runs' judgement of user-writable folders and the changing calls' judgement of links and
// hard links on the way weigh them alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

// One entry of an access list as read: its type and flags (ACE_HEADER), its rights and the SID
// it names as text ("S-1-5-32-544"; empty when the entry's SID could not be read).
struct TAccessEntry {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  uint32_t Mask = 0;
  std::string Sid;
};

// An object's security as read, before it is judged.
struct TObjectSecurity {
  enum class TRead { kRead, kMissing, kFailed };
  TRead Read = TRead::kFailed;  // kMissing: no object of that name (its folder decides)
  bool HasList = false;         // false with kRead: a NULL list, which grants everyone everything
  std::string Owner;            // SID text; empty when there is none
  std::vector<TAccessEntry> Entries;
};

// Administrators (S-1-5-32-544), SYSTEM (S-1-5-18) and TrustedInstaller: the only holders who
// may change what an administrator's program reads.
bool IsAdministrativeSid(const std::string& sid);

// True when the object is open to others: its owner is not one of the administrative SIDs (an
// owner may always rewrite the list), or its list grants any other SID a right to write, or
// there is no list, or it could not be read (FAT and exFAT keep none; any failure counts). Every
// allowing entry that applies to the object itself is weighed, whoever it names: the logged-on
// user, Users, Everyone, CREATOR OWNER alike. Deny entries are not weighed, so the answer errs
// towards open. A missing object is not open.
bool OpenToOthers(const TObjectSecurity& s);

// True when others than the administrators could take away or replace what lies in a folder:
// its owner is another (an owner may always rewrite the list), its list grants another SID the
// right to delete its entries (FILE_DELETE_CHILD), to change the list or the owner, or all
// rights, or there is no list, or it could not be read. The right to add entries, which a
// drive's root grants every user, does not count: it makes nothing that is there another.
bool OthersCanReplaceEntries(const TObjectSecurity& folder);
// A link or junction that only administrators could have made or could have changed since: the
// link itself is closed to others (OpenToOthers) and its folder lets no one else replace it.
// The system's own junctions ("C:\Documents and Settings") and mounted volumes are so.
bool LinkOfAdministrators(const TObjectSecurity& folder, const TObjectSecurity& link);

#ifdef _WIN32
// Owner and access list of a file or folder, read through the wide call on its exact name
// (long paths too).
TObjectSecurity ReadObjectSecurity(const std::string& name);
// The same from a security descriptor in memory (PSECURITY_DESCRIPTOR).
TObjectSecurity ObjectSecurityFromDescriptor(const void* descriptor);

// The reader every judgement of an object's security uses: ReadObjectSecurity unless a test
// program set another, where Wine cannot keep the list (a plain pointer, so a test's own static
// set-up cannot run before it is initialised).
using TSecurityReaderFn = TObjectSecurity (*)(const std::string& name);
extern TSecurityReaderFn ObjectSecurityReader;
// ObjectSecurityReader's answer, or ReadObjectSecurity's where none is set.
TObjectSecurity ReadSecurityForJudgement(const std::string& name);
#endif

}  // namespace ytk
