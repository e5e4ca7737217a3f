// The judgement whether others than the administrators can change an object.
#include "core/files/qObjectAccess.h"

#include "core/text/qText.h"

namespace ytk {

namespace {

// ACE_HEADER types that grant: plain, compound, object, callback and callback object entries.
constexpr uint8_t kAllowingTypes[] = {0x00, 0x04, 0x05, 0x09, 0x0B};
constexpr uint8_t kInheritOnly = 0x08;  // INHERIT_ONLY_ACE: for the children only

// Every right that changes a file or a folder, or its list or owner: FILE_WRITE_DATA (a
// folder's FILE_ADD_FILE), FILE_APPEND_DATA (FILE_ADD_SUBDIRECTORY), FILE_WRITE_EA,
// FILE_DELETE_CHILD, FILE_WRITE_ATTRIBUTES, DELETE, WRITE_DAC, WRITE_OWNER, GENERIC_ALL and
// GENERIC_WRITE, which an inherited list may still carry unmapped.
constexpr uint32_t kWriteRights = 0x00000002u | 0x00000004u | 0x00000010u | 0x00000040u | 0x00000100u |
                                  0x00010000u | 0x00040000u | 0x00080000u | 0x10000000u | 0x40000000u;

// What lets a holder take away or replace an entry of a folder: FILE_DELETE_CHILD, WRITE_DAC,
// WRITE_OWNER and GENERIC_ALL.
constexpr uint32_t kReplaceRights = 0x00000040u | 0x00040000u | 0x00080000u | 0x10000000u;

const char* const kAdministrativeSids[] = {
    "S-1-5-32-544",                                                  // Administrators
    "S-1-5-18",                                                      // SYSTEM
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

bool Allowing(uint8_t type) {
  for (uint8_t t : kAllowingTypes)
    if (t == type) return true;
  return false;
}

}  // namespace

bool IsAdministrativeSid(const std::string& sid) {
  for (const char* s : kAdministrativeSids)
    if (SameText(sid, s)) return true;
  return false;
}

namespace {

// Whether anyone but the administrators holds one of Rights on the object itself.
bool GrantsOthers(const TObjectSecurity& s, uint32_t rights) {
  if (s.Read != TObjectSecurity::TRead::kRead || !s.HasList) return true;
  if (!IsAdministrativeSid(s.Owner)) return true;
  for (const TAccessEntry& e : s.Entries) {
    if (!Allowing(e.Type) || (e.Flags & kInheritOnly) || !(e.Mask & rights)) continue;
    if (!IsAdministrativeSid(e.Sid)) return true;
  }
  return false;
}

}  // namespace

bool OpenToOthers(const TObjectSecurity& s) {
  if (s.Read == TObjectSecurity::TRead::kMissing) return false;
  return GrantsOthers(s, kWriteRights);
}

bool OthersCanReplaceEntries(const TObjectSecurity& folder) { return GrantsOthers(folder, kReplaceRights); }

bool LinkOfAdministrators(const TObjectSecurity& folder, const TObjectSecurity& link) {
  return link.Read == TObjectSecurity::TRead::kRead && !OpenToOthers(link) && !OthersCanReplaceEntries(folder);
}

}  // namespace ytk
