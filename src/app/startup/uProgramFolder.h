// Whether someone other than the administrators can change the program folder or what the
// program reads from it: the judgement over an object's owner and access list, and (Windows)
// the reading of those lists and the walk over the folder's objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ytk::app {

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

#ifdef _WIN32
// How an object's security is read, by its name text; the tests replace it where Wine cannot
// keep an access list.
using TSecurityReader = std::function<TObjectSecurity(const std::string& name)>;

// Owner and access list of a file or folder, read through the wide call on its exact name
// (long paths too).
TObjectSecurity ReadObjectSecurity(const std::string& name);
// The same from a security descriptor in memory (PSECURITY_DESCRIPTOR).
TObjectSecurity ObjectSecurityFromDescriptor(const void* descriptor);

// The reader the main window uses: ReadObjectSecurity unless a test program set another (a
// plain pointer, so a test's own static set-up cannot run before it is initialised).
using TSecurityReaderFn = TObjectSecurity (*)(const std::string& name);
extern TSecurityReaderFn ProgramFolderSecurityReader;

// The first object others could change among those the program reads its steering from: the
// program folder, the files beside the program it reads (profile, language settings, update
// settings: Exe with the extensions .prf, .loc and .ini), the base folder "BASE\" and each file
// in it. Empty when there is none. An object that cannot be read names itself; a folder with
// more files than are judged names the folder.
std::string FirstOpenProgramObject(const std::string& exe, const TSecurityReader& read);
#endif

}  // namespace ytk::app
