// Reading owners and access lists by the wide call.
#include "core/files/qObjectAccess.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

#include "core/files/qNameFile.h"
#include "core/text/qText.h"

namespace ytk {

TSecurityReaderFn ObjectSecurityReader = nullptr;

namespace {

constexpr uint8_t kObjectTypes[] = {ACCESS_ALLOWED_OBJECT_ACE_TYPE, ACCESS_DENIED_OBJECT_ACE_TYPE,
                                    SYSTEM_AUDIT_OBJECT_ACE_TYPE, SYSTEM_ALARM_OBJECT_ACE_TYPE,
                                    ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE,
                                    SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE, SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE};

std::string SidText(PSID sid) {
  if (!sid || !IsValidSid(sid)) return std::string();
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::string();
  std::string s = TextFromWide(text);
  LocalFree(text);
  return s;
}

bool ObjectEntry(uint8_t type) {
  for (uint8_t t : kObjectTypes)
    if (t == type) return true;
  return false;
}

// The SID an entry names, as text; empty when its layout holds none that can be read (a
// compound entry, or one too short for what it claims), which the judgement counts as another's.
std::string EntrySid(const ACE_HEADER* ace) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(ace);
  size_t at = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
  if (ace->AceType == ACCESS_ALLOWED_COMPOUND_ACE_TYPE) return std::string();
  if (ObjectEntry(ace->AceType)) {
    if (ace->AceSize < at + sizeof(DWORD)) return std::string();
    DWORD flags = 0;
    std::memcpy(&flags, bytes + at, sizeof flags);
    at += sizeof(DWORD);
    if (flags & ACE_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
    if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) at += sizeof(GUID);
  }
  // The fixed part of a SID, then its sub-authorities, all inside the entry.
  constexpr size_t kSidFixed = 8;
  if (ace->AceSize < at + kSidFixed) return std::string();
  const size_t subs = bytes[at + 1];
  if (ace->AceSize < at + kSidFixed + 4 * subs) return std::string();
  return SidText(const_cast<uint8_t*>(bytes + at));
}

// The name as the security calls take a folder: without its trailing separator, except a
// drive's root, where "C:" alone would name the drive's current folder.
std::string ObjectName(const std::string& name) {
  std::string n = name;
  while (n.size() > 3 && (n.back() == '\\' || n.back() == '/')) n.pop_back();
  return n;
}

}  // namespace

TObjectSecurity ObjectSecurityFromDescriptor(const void* descriptor) {
  TObjectSecurity s;
  auto* sd = const_cast<void*>(descriptor);
  if (!sd || !IsValidSecurityDescriptor(sd)) return s;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
    return s;
  s.Read = TObjectSecurity::TRead::kRead;
  s.Owner = SidText(owner);
  s.HasList = present && dacl;
  for (DWORD i = 0; s.HasList && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || !ace || ace->AceSize < sizeof(ACE_HEADER) + 4) {
      // A list that cannot be walked to its end is not one that was read.
      s.Read = TObjectSecurity::TRead::kFailed;
      return s;
    }
    TAccessEntry e;
    e.Type = ace->AceType;
    e.Flags = ace->AceFlags;
    std::memcpy(&e.Mask, reinterpret_cast<const uint8_t*>(ace) + sizeof(ACE_HEADER), sizeof e.Mask);
    e.Sid = EntrySid(ace);
    s.Entries.push_back(std::move(e));
  }
  return s;
}

TObjectSecurity ReadObjectSecurity(const std::string& name) {
  TObjectSecurity s;
  const std::wstring wide = WidePath(ObjectName(name));
  if (wide.empty()) return s;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  const DWORD rc = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                         &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) {
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) s.Read = TObjectSecurity::TRead::kMissing;
    return s;
  }
  s = ObjectSecurityFromDescriptor(sd);
  LocalFree(sd);
  return s;
}

TObjectSecurity ReadSecurityForJudgement(const std::string& name) {
  return ObjectSecurityReader ? ObjectSecurityReader(name) : ReadObjectSecurity(name);
}

}  // namespace ytk
